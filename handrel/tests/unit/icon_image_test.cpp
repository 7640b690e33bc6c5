// Image coding and drawing: PNG round trips, Base64 with padding, and
// resampling one image into another.

#include <gtest/gtest.h>

#include <cstring>

#include "image/base64.h"
#include "image/draw.h"
#include "image/png.h"

namespace handrel::image {
namespace {

// Neighbouring pixels differ in several channels, so swapped axes, shifted rows or mixed-up
// channels show in a comparison.
Image checkerboard(int64_t width, int64_t height) {
  Image out(width, height);
  for (int64_t y = 0; y < height; ++y)
    for (int64_t x = 0; x < width; ++x) {
      uint8_t* p = out.pixel(x, y);
      // The casts wrap modulo 256, which the 300 pixel wide case relies on: x = 16 gives 272,
      // stored as 16.
      p[0] = static_cast<uint8_t>(x * 17);
      p[1] = static_cast<uint8_t>(y * 29);
      p[2] = (x + y) % 2 ? 255 : 0;
      // Only the top left pixel is opaque in small images, so nearly all pixels also test that
      // colour survives partial alpha.
      p[3] = static_cast<uint8_t>(255 - x - y);
    }
  return out;
}

TEST(Png, RoundTripsEveryPixelAndAlpha) {
  // The sizes cover a single pixel, odd dimensions and a row much longer than the image is high.
  for (auto [w, h] : {std::pair{1, 1}, {3, 7}, {64, 64}, {300, 2}}) {
    Image original = checkerboard(w, h);
    auto bytes = encodePng(original);
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8),
              (std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));
    auto decoded = decodePng(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, w);
    EXPECT_EQ(decoded->height, h);
    EXPECT_EQ(decoded->rgba, original.rgba);
  }
}

TEST(Png, DropsAlphaOnlyForOpaqueImagesAndOnlyWhenAllowed) {
  Image opaque(5, 3);
  fillRect(opaque, PixelRect{0, 0, 5, 3}, Color{0.2, 0.4, 0.6, 1});
  const Image translucent = checkerboard(5, 3);
  constexpr uint8_t kRgb = 2, kRgba = 6;
  struct Case {
    const char* name;
    const Image& image;
    Alpha alpha;
    uint8_t colourType;
  } cases[] = {
      {"opaque", opaque, Alpha::DropWhenOpaque, kRgb},
      {"opaque, alpha kept", opaque, Alpha::Keep, kRgba},
      {"translucent", translucent, Alpha::DropWhenOpaque, kRgba},
      {"translucent, alpha kept", translucent, Alpha::Keep, kRgba},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = encodePng(c.image, c.alpha);
    ASSERT_GT(bytes.size(), 25u);
    EXPECT_EQ(bytes[25], c.colourType);  // the header chunk's colour type
    auto decoded = decodePng(bytes);
    ASSERT_TRUE(decoded);
    // Pixels stay equal even when alpha was dropped, because decoding fills it in again as 255.
    EXPECT_EQ(decoded->rgba, c.image.rgba);
  }
}

TEST(Png, RefusesWhatItCannotCode) {
  EXPECT_TRUE(encodePng(Image{}).empty());
  Image torn(4, 4);
  // A 4 × 4 image needs 64 bytes; with 10 the buffer contradicts the size, and encoding must
  // refuse it rather than read beyond the end.
  torn.rgba.resize(10);
  EXPECT_TRUE(encodePng(torn).empty());

  auto bytes = encodePng(checkerboard(8, 8));
  // The signature and the header chunk take 33 bytes, so 30 bytes end inside the header's
  // checksum.
  EXPECT_FALSE(decodePng(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 30)));
  EXPECT_FALSE(decodePng(std::vector<uint8_t>{'n', 'o', 't', ' ', 'p', 'n', 'g'}));
  EXPECT_FALSE(decodePng(nullptr, 0));
  EXPECT_FALSE(readPngFile("/nonexistent/icon.png"));
}

TEST(Base64, EncodesWithPaddingAndDecodesStrictly) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="},
      {"\xFB\xFF\xBF", "+/+/"},
  };
  for (auto [plain, encoded] : cases) {
    // strlen is enough here because no case contains a NUL byte.
    std::vector<uint8_t> bytes(plain, plain + std::strlen(plain));
    EXPECT_EQ(encodeBase64(bytes), encoded);
    EXPECT_EQ(decodeBase64(encoded), bytes) << encoded;
  }
  // These cover missing or excess padding, a space, padding in front, data after the padding and
  // the URL alphabet's "-". "Zh==" and "Zm9=" have the right length but leave non-zero bits
  // unused: "h" is 33, binary 100001, and its low four bits should be zero.
  for (const char* bad : {"Zg=", "Zg", "Z===", "Zh==", "Zm9=", "Zm 9", "=Zm9", "Zg==Zg==", "Zm-v"})
    EXPECT_FALSE(decodeBase64(bad)) << bad;
}

TEST(Draw, CopiesAtEqualSizeAndReplacesOnlyTheRectangle) {
  Image target(6, 6);
  fillRect(target, PixelRect{0, 0, 6, 6}, Color{1, 0, 0, 1});
  Image source = checkerboard(2, 3);
  // The source is partly translucent, yet its pixels must arrive unchanged: drawing replaces the
  // target instead of blending with the red.
  drawImage(source, target, PixelRect{1, 2, 2, 3});
  for (int64_t y = 0; y < 6; ++y)
    for (int64_t x = 0; x < 6; ++x) {
      const uint8_t* p = target.pixel(x, y);
      bool inside = x >= 1 && x < 3 && y >= 2 && y < 5;
      const uint8_t* expected = inside ? source.pixel(x - 1, y - 2) : nullptr;
      const uint8_t red[4] = {255, 0, 0, 255};
      if (!expected) expected = red;
      EXPECT_TRUE(std::equal(p, p + 4, expected)) << x << "," << y;
    }
}

TEST(Draw, AveragesWhenShrinkingAndRepeatsWhenGrowing) {
  Image source(4, 2);
  fillRect(source, PixelRect{0, 0, 2, 2}, Color{1, 1, 1, 1});    // left half white
  fillRect(source, PixelRect{2, 0, 2, 2}, Color{0, 0, 0, 0});    // right half transparent
  // Colours are weighted by alpha: the transparent black adds nothing to the colour, and the
  // average alpha 255 / 2 rounds to 128. A plain average would have given grey.
  Image half = scaled(source, 1, 1);
  ASSERT_EQ(half.width, 1);
  // Half the area is opaque white: white at half alpha, no grey from the
  // transparent pixels.
  EXPECT_EQ(std::vector<uint8_t>(half.rgba.begin(), half.rgba.end()), (std::vector<uint8_t>{255, 255, 255, 128}));

  const Image small = checkerboard(2, 2);
  // Growing by 3 across and 2 down repeats whole pixels, so target pixel (5, 3) comes from source
  // pixel (1, 1), without smoothing at the edges.
  Image grown = scaled(small, 6, 4);
  for (int64_t y = 0; y < 4; ++y)
    for (int64_t x = 0; x < 6; ++x) {
      const uint8_t* p = grown.pixel(x, y);
      const uint8_t* q = small.pixel(x / 3, y / 2);
      EXPECT_TRUE(std::equal(p, p + 4, q)) << x << "," << y;
    }
  // A width of zero gives an empty buffer, not an error.
  EXPECT_EQ(scaled(source, 0, 5).rgba.size(), 0u);
}

TEST(Draw, ClipsToTheTarget) {
  Image target(3, 3);
  Image source(4, 4);
  fillRect(source, PixelRect{0, 0, 4, 4}, Color{0, 1, 0, 1});
  // The rectangle covers x -2 to 1 and y 1 to 4, so only columns 0 and 1 of rows 1 and 2 fall
  // inside the target. Column 2 and row 0 keep their initial zeros.
  drawImage(source, target, PixelRect{-2, 1, 4, 4});
  for (int64_t y = 0; y < 3; ++y)
    for (int64_t x = 0; x < 3; ++x) EXPECT_EQ(target.pixel(x, y)[1], (x < 2 && y >= 1) ? 255 : 0) << x << "," << y;
  // Filling is clipped as well: of the 100 × 100 rectangle only pixel (2, 2) exists.
  fillRect(target, PixelRect{2, 2, 100, 100}, Color{0, 0, 1, 1});
  EXPECT_EQ(target.pixel(2, 2)[2], 255);
  EXPECT_EQ(target.pixel(1, 2)[2], 0);
}

}  // namespace
}  // namespace handrel::image
