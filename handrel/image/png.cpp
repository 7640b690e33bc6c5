/*
 * Encodes RGBA images to PNG in memory and decodes PNG bytes or files back. Encoding checks the
 * image first, builds a table of row pointers and hands it to a writer using libpng's low-level
 * interface, where errors arrive by longjmp. Decoding uses the simplified interface, which reports
 * failure through return values. Either way a failure yields an empty or absent result.
 */
#include "image/png.h"

#include <png.h>

#include <fstream>
#include <iterator>

namespace handrel::image {

namespace {

// Looks at every fourth byte from offset 3, the alpha samples, and stops at the first one below
// 255.
bool fullyOpaque(const Image& image) {
  for (size_t k = 3; k < image.rgba.size(); k += 4)
    if (image.rgba[k] != 255) return false;
  return true;
}

void appendToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// libpng needs a real function here: given null, it may fall back to its default flush, which
// treats the I/O pointer as a FILE*.
void flushNothing(png_structp) {}

// Writes the PNG into `out`; false on any encoder error. Kept free of C++
// objects with destructors between setjmp and the writes, since an error
// returns here by longjmp.
bool writePng(const Image& image, png_bytepp rows, bool dropAlpha, std::vector<uint8_t>& out) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Must be set before the libpng calls that follow, since any of them may jump back here; both
  // structures exist by now and are freed together.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &out, appendToVector, flushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               dropAlpha ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // Screen images compress about as well with the "up" filter and a low
  // zlib level as with the defaults, several times faster.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_set_compression_level(png, 3);
  png_write_info(png, info);
  if (dropAlpha) png_set_filler(png, 0, PNG_FILLER_AFTER);  // drop the alpha byte of each pixel
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::vector<uint8_t> encodePng(const Image& image, Alpha alpha) {
  if (image.width <= 0 || image.height <= 0) return {};
  // Keeps the 4 * width bytes of a row within a 32-bit signed integer, and both sizes within what
  // the casts to png_uint_32 can hold.
  if (image.width > INT32_MAX / 4 || image.height > INT32_MAX) return {};
  if (image.rgba.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4) return {};

  std::vector<png_bytep> rows(static_cast<size_t>(image.height));
  // The rows point straight into the image without copying; the cast is only there because
  // libpng's row type is not const, and the image must outlive the write.
  for (size_t y = 0; y < rows.size(); ++y)
    rows[y] = const_cast<png_bytep>(image.rgba.data() + y * static_cast<size_t>(image.width) * 4);
  std::vector<uint8_t> out;
  out.reserve(image.rgba.size() / 4);
  const bool dropAlpha = alpha == Alpha::DropWhenOpaque && fullyOpaque(image);
  // Bytes already appended before an error are dropped, so callers never receive a truncated PNG.
  if (!writePng(image, rows.data(), dropAlpha, out)) return {};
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
  // Set after the header is read, because that step fills in the file's own format; this asks
  // libpng to convert to 8-bit RGBA.
  description.format = PNG_FORMAT_RGBA;
  Image out(description.width, description.height);
  // A row stride of 0 means tightly packed rows, matching the image's buffer layout.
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
  // The extra parentheses around the first argument keep this from being parsed as a function
  // declaration.
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return decodePng(bytes);
}

}  // namespace handrel::image
