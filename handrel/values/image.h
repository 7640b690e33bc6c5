#pragma once
// An image as plain RGBA pixels, owned by whoever holds the value. Rows run
// top to bottom, four bytes per pixel (red, green, blue, alpha), straight
// (not premultiplied) alpha.

#include <cstdint>
#include <vector>

namespace handrel {

struct Image {
  int64_t width = 0;
  int64_t height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4 bytes

  Image() = default;
  Image(int64_t w, int64_t h) : width(w), height(h), rgba(static_cast<size_t>(w * h * 4), 0) {}
  uint8_t* pixel(int64_t x, int64_t y) { return &rgba[static_cast<size_t>((y * width + x) * 4)]; }
  const uint8_t* pixel(int64_t x, int64_t y) const {
    return &rgba[static_cast<size_t>((y * width + x) * 4)];
  }
};

}  // namespace handrel
