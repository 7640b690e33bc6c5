#include "image/png.h"

#include <png.h>

#include <fstream>
#include <iterator>

namespace handrel::image {

std::vector<uint8_t> encodePng(const Image& image) {
  if (image.width <= 0 || image.height <= 0) return {};
  if (image.width > INT32_MAX / 4 || image.height > INT32_MAX) return {};
  if (image.rgba.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4) return {};

  png_image description{};
  description.version = PNG_IMAGE_VERSION;
  description.width = static_cast<png_uint_32>(image.width);
  description.height = static_cast<png_uint_32>(image.height);
  description.format = PNG_FORMAT_RGBA;

  // One pass into a buffer of the encoder's own upper bound, then trimmed.
  size_t bytes = PNG_IMAGE_PNG_SIZE_MAX(description);
  if (bytes == 0) return {};
  std::vector<uint8_t> out(bytes);
  png_alloc_size_t written = out.size();
  int ok = png_image_write_to_memory(&description, out.data(), &written, /*convert_to_8_bit=*/0,
                                     image.rgba.data(), /*row_stride=*/0, /*colormap=*/nullptr);
  png_image_free(&description);
  if (!ok || written == 0 || written > out.size()) return {};
  out.resize(written);
  out.shrink_to_fit();
  return out;
}

std::optional<Image> decodePng(const uint8_t* data, size_t size) {
  if (data == nullptr || size == 0) return std::nullopt;
  png_image description{};
  description.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&description, data, size)) {
    png_image_free(&description);
    return std::nullopt;
  }
  description.format = PNG_FORMAT_RGBA;
  Image out(description.width, description.height);
  if (!png_image_finish_read(&description, /*background=*/nullptr, out.rgba.data(), /*row_stride=*/0,
                             /*colormap=*/nullptr)) {
    png_image_free(&description);
    return std::nullopt;
  }
  png_image_free(&description);
  return out;
}

std::optional<Image> decodePng(const std::vector<uint8_t>& bytes) { return decodePng(bytes.data(), bytes.size()); }

std::optional<Image> readPngFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return decodePng(bytes);
}

}  // namespace handrel::image
