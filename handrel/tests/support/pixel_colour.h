#pragma once
// The colour of an image's pixel as text, for comparisons in tests.

#include <cstdio>
#include <string>

#include "values/image.h"

namespace handrel::testing {

// "#RRGGBB" of the pixel at (x, y), which must lie within the image.
inline std::string rgbHex(const Image& image, int64_t x, int64_t y) {
  const uint8_t* p = image.pixel(x, y);
  char text[8];
  std::snprintf(text, sizeof text, "#%02X%02X%02X", p[0], p[1], p[2]);
  return text;
}

}  // namespace handrel::testing
