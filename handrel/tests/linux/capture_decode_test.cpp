// Decoding the pixels the X server hands back (32-bit pixels in either byte
// order, premultiplied ARGB, other TrueColor layouts) into straight RGBA.

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>
#include <vector>

#include "platform/linux/capture/drawable_reader.h"

namespace handrel::linux_desktop {
namespace {

// The image's data pointer leads into bytes, so the two must live together and a copied Fixture
// would still point at the first one's buffer. The vector owns the pixels: XDestroyImage, which
// frees the data, must not be called on this image.
struct Fixture {
  std::vector<char> bytes;
  XImage image{};
  Visual visual{};
};

// A one-row image of `pixels` laid out as the server would send them.
void makeImage(Fixture& f, int depth, int bitsPerPixel, int byteOrder, const std::vector<uint32_t>& pixels,
               unsigned long red, unsigned long green, unsigned long blue) {
  const int bytesPerPixel = bitsPerPixel / 8;
  // Three 16-bit pixels take 6 bytes, and (6 + 3) / 4 * 4 makes the row 8.
  const size_t row = (pixels.size() * bytesPerPixel + 3) / 4 * 4;  // rows pad to 32 bits
  f.bytes.assign(row, 0);
  for (size_t k = 0; k < pixels.size(); ++k)
    for (int b = 0; b < bytesPerPixel; ++b) {
      // 0x00ff8000 is stored as 00 80 ff 00 with LSBFirst and as 00 ff 80 00 with MSBFirst.
      int shift = byteOrder == LSBFirst ? 8 * b : 8 * (bytesPerPixel - 1 - b);
      f.bytes[k * bytesPerPixel + b] = static_cast<char>((pixels[k] >> shift) & 0xff);
    }
  f.image.width = static_cast<int>(pixels.size());
  f.image.height = 1;
  f.image.format = ZPixmap;
  f.image.data = f.bytes.data();
  f.image.byte_order = byteOrder;
  f.image.bitmap_unit = 32;
  f.image.bitmap_bit_order = byteOrder;
  f.image.bitmap_pad = 32;
  f.image.depth = depth;
  f.image.bits_per_pixel = bitsPerPixel;
  f.image.bytes_per_line = static_cast<int>(row);
  f.image.red_mask = red, f.image.green_mask = green, f.image.blue_mask = blue;
  // XInitImage checks the fields and installs the pixel access functions, so it has to follow the
  // assignments above. ASSERT_TRUE compiles only in a function returning void, hence the result
  // through f.
  ASSERT_TRUE(XInitImage(&f.image));
  f.visual.c_class = TrueColor;
  f.visual.red_mask = red, f.visual.green_mask = green, f.visual.blue_mask = blue;
}

std::vector<uint8_t> rgba(const Image& image) { return image.rgba; }

TEST(CaptureDecode, ThirtyTwoBitPixelsInEitherByteOrder) {
  for (int order : {LSBFirst, MSBFirst}) {
    Fixture f;
    // The top bytes differ, 00 and ff, yet both pixels must come out with alpha 255.
    makeImage(f, 24, 32, order, {0x00ff8000, 0xff0000ff}, 0xff0000, 0xff00, 0xff);
    auto image = decodeXImage(f.image, f.visual, false);
    ASSERT_TRUE(image);
    // The padding byte of a 24-bit pixel is not alpha.
    EXPECT_EQ(rgba(*image), (std::vector<uint8_t>{255, 128, 0, 255, 0, 0, 255, 255})) << order;
  }
}

TEST(CaptureDecode, PremultipliedArgbBecomesStraight) {
  Fixture f;
  // In the first pixel alpha is 128: red 128 * 255 / 128 gives 255, and blue 64 * 255 / 128 is
  // 127.5, rounded to 128. Alpha 0 must give zeros without a division, and an opaque pixel stays
  // as it is.
  makeImage(f, 32, 32, LSBFirst, {0x80800040, 0x00000000, 0xff102030}, 0xff0000, 0xff00, 0xff);
  auto image = decodeXImage(f.image, f.visual, true);
  ASSERT_TRUE(image);
  EXPECT_EQ(rgba(*image), (std::vector<uint8_t>{255, 0, 128, 128, 0, 0, 0, 0, 0x10, 0x20, 0x30, 255}));
}

TEST(CaptureDecode, OtherTrueColorLayoutsAndRefusals) {
  Fixture f;
  // The masks are 5, 6 and 5 bits wide, and a full channel of either width (31 or 63) has to reach
  // 255.
  makeImage(f, 16, 16, LSBFirst, {0xf800, 0x07e0, 0x001f}, 0xf800, 0x07e0, 0x001f);
  auto image = decodeXImage(f.image, f.visual, false);
  ASSERT_TRUE(image);
  EXPECT_EQ(rgba(*image), (std::vector<uint8_t>{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255}));

  // The pixels stay the same and just the class changes: PseudoColor values are colormap indexes,
  // which the masks cannot decode.
  f.visual.c_class = PseudoColor;
  EXPECT_FALSE(decodeXImage(f.image, f.visual, false));
}

}  // namespace
}  // namespace handrel::linux_desktop
