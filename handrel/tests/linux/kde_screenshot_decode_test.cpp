// KWin's screenshot pixels (QImage formats written into the pipe, rows a
// stride apart) as straight RGBA.

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "platform/linux/kde/kwin/kwin_screenshots.h"

namespace handrel::linux_desktop {
namespace {

struct Case {
  uint32_t format;
  std::string pixel;  // the bytes in memory
  std::array<uint8_t, 4> rgba;
};

TEST(KdeScreenshotDecode, DecodesEachFormatKWinWrites) {
  const Case cases[] = {
      {4, std::string("\x30\x20\x10\x00", 4), {0x10, 0x20, 0x30, 255}},           // RGB32: BGRx, alpha ignored
      {5, std::string("\x30\x20\x10\x80", 4), {0x10, 0x20, 0x30, 0x80}},          // ARGB32: BGRA straight
      {6, std::string("\x20\x10\x08\x80", 4), {0x10, 0x20, 0x40, 0x80}},          // premultiplied, made straight
      {6, std::string("\x20\x10\x08\x00", 4), {0, 0, 0, 0}},                      // transparent
      {16, std::string("\x10\x20\x30\x00", 4), {0x10, 0x20, 0x30, 255}},          // RGBX8888
      {17, std::string("\x10\x20\x30\x80", 4), {0x10, 0x20, 0x30, 0x80}},         // RGBA8888
      {18, std::string("\x08\x10\x20\x80", 4), {0x10, 0x20, 0x40, 0x80}},         // RGBA8888 premultiplied
  };
  for (const Case& c : cases) {
    // Two rows of one pixel, 8 bytes apart; the padding is not read.
    const std::string bytes = c.pixel + std::string(4, '\x55') + c.pixel;
    auto result = decodeScreenshot(bytes, 1, 2, 8, c.format);
    ASSERT_TRUE(std::holds_alternative<Image>(result)) << c.format << ": " << std::get<std::string>(result);
    const Image& image = std::get<Image>(result);
    for (int y = 0; y < 2; ++y)
      for (int k = 0; k < 4; ++k) EXPECT_EQ(image.pixel(0, y)[k], c.rgba[k]) << c.format << " channel " << k;
  }
}

TEST(KdeScreenshotDecode, RefusesShortDataAndUnknownFormats) {
  EXPECT_TRUE(std::holds_alternative<std::string>(decodeScreenshot(std::string(12, '\0'), 2, 2, 8, 5)));
  EXPECT_TRUE(std::holds_alternative<std::string>(decodeScreenshot(std::string(16, '\0'), 2, 2, 4, 5)));
  EXPECT_TRUE(std::holds_alternative<std::string>(decodeScreenshot(std::string(16, '\0'), 2, 2, 8, 3)));
  EXPECT_TRUE(std::holds_alternative<std::string>(decodeScreenshot("", 0, 0, 0, 5)));
  // The last row needs no padding after it.
  EXPECT_TRUE(std::holds_alternative<Image>(decodeScreenshot(std::string(20, '\0'), 1, 2, 16, 5)));
}

}  // namespace
}  // namespace handrel::linux_desktop
