#pragma once
// PNG coding of RGBA images (libpng).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "values/image.h"

namespace handrel::image {

// Whether a PNG carries an alpha channel.
enum class Alpha {
  DropWhenOpaque,  // RGB when every pixel is opaque, RGBA otherwise
  Keep,            // always RGBA
};

// The PNG bytes of an image: 8 bits per sample, colour type RGB or RGBA
// (straight alpha, as the image holds it) as `alpha` asks, no ancillary
// chunks; decoding gives back the same pixels. Empty when nothing could be
// encoded: an image with no pixels, a buffer whose size does not match
// width * height * 4, or a failure inside the encoder.
std::vector<uint8_t> encodePng(const Image& image, Alpha alpha = Alpha::DropWhenOpaque);

// Decodes PNG bytes of any colour type and bit depth into 8-bit RGBA;
// absent when the bytes are not a readable PNG.
std::optional<Image> decodePng(const uint8_t* data, size_t size);
std::optional<Image> decodePng(const std::vector<uint8_t>& bytes);

// Reads and decodes a PNG file; absent when it cannot be read or decoded.
std::optional<Image> readPngFile(const std::string& path);

}  // namespace handrel::image
