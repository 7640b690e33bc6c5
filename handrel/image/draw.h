#pragma once
// Drawing RGBA images into one another: resampling and solid fills, with
// copy compositing (the pixels drawn replace what was there, alpha included).

#include <cstdint>

#include "values/geometry.h"
#include "values/image.h"

namespace handrel::image {

// A rectangle of whole pixels; (x, y) is its top-left corner, y grows down.
struct PixelRect {
  int64_t x = 0, y = 0, width = 0, height = 0;
};

// Draws the whole of `source` into `destination` of `target`, resampled to
// the rectangle's size. Each pixel drawn is the area-weighted average of the
// source pixels it covers, taken with premultiplied alpha (no colour bleeds
// out of transparent pixels; a shrunken image does not alias); at equal size
// the pixels are copied as they are (fully transparent ones become 0,0,0,0).
// Pixels of `target` inside the rectangle are replaced, those outside it are
// kept; the part of the rectangle outside `target` is clipped away. An empty
// source or rectangle draws nothing.
void drawImage(const Image& source, Image& target, PixelRect destination);

// A new width × height image holding the whole of `source` resampled as by
// drawImage; an empty image when either size is not positive.
Image scaled(const Image& source, int64_t width, int64_t height);

// Replaces the pixels of `rect` (clipped to `target`) with a colour whose
// components in 0..1 are rounded to bytes.
void fillRect(Image& target, PixelRect rect, Color color);

}  // namespace handrel::image
