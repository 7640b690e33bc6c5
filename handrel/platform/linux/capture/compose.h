#pragma once
// Pixel work every Linux capture shares: rectangles as whole pixels,
// premultiplied pixels made straight, and window images drawn over a canvas
// (bottom to top) at their place on it.

#include <cstdint>
#include <optional>

#include "platform/screen_capture.h"
#include "values/geometry.h"
#include "values/image.h"

namespace handrel::linux_desktop {

// A rectangle of whole pixels in global coordinates.
struct Box {
  int x = 0, y = 0, width = 0, height = 0;
};

// The pixels a rectangle covers, its edges rounded to the nearest pixel.
Box boxOf(const Rect& r);
// The overlap of two boxes; absent when they do not overlap.
std::optional<Box> intersection(const Box& a, const Box& b);

// What a screenshot covers: the display's source rectangle in global
// pixels, and the output size (the rectangle's own when none is asked).
struct CaptureArea {
  Box area;
  int64_t width = 0, height = 0;
};
// Throws PlatformError ("The stream configuration is invalid: ...") for an
// empty rectangle or an output size that is not positive or above 16384.
CaptureArea captureArea(const platform::ContentFilter& filter, const platform::StreamConfiguration& configuration);

// Stores one pixel with straight alpha from premultiplied channels (opaque
// and fully transparent pixels exactly; the others rounded, at most 255).
void storeStraight(uint8_t* out, unsigned red, unsigned green, unsigned blue, unsigned alpha);

// Draws `pixels` with its top-left corner at (atX, atY) of `canvas` (the
// caller keeps it inside): copied when opaque, composited over the canvas
// (straight alpha) when `blend`.
void drawAt(Image& canvas, const Image& pixels, int atX, int atY, bool blend);

}  // namespace handrel::linux_desktop
