#pragma once
// The pixels of a screen-cast frame and how they land on a capture.
//
// Mutter sends shared-memory frames in BGRx: blue, green, red, then a fourth
// byte the format calls padding. Mutter 43 fills it with the premultiplied
// alpha of what it rendered (a window's client-side shadow and rounded
// corners are transparent there), so a frame whose fourth bytes are not all
// zero is read as premultiplied BGRA; a frame whose fourth bytes are all zero
// is read as opaque (padding that carries nothing).

#include <cstddef>
#include <cstdint>

#include "values/image.h"

namespace handrel::linux_desktop {

// A rectangle of whole pixels of a frame: the part the frame's crop names.
struct FrameView {
  const uint8_t* data = nullptr;  // the top-left pixel of the region
  int64_t stride = 0;             // bytes from one row to the next
  int64_t width = 0, height = 0;
};

// True when any pixel of the region has a fourth byte other than zero: its
// fourth bytes are alpha, not empty padding.
bool carriesAlpha(const FrameView& frame);

// Draws the region with its top-left corner at (atX, atY) of `canvas`
// (straight RGBA), clipped to the canvas: blended over what is there by its
// alpha when `alpha`, copied as opaque otherwise.
void drawFrame(Image& canvas, const FrameView& frame, int64_t atX, int64_t atY, bool alpha);

}  // namespace handrel::linux_desktop
