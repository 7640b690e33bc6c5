// Text offsets between AT-SPI's code points and the service's UTF-16 units.

#include <gtest/gtest.h>

#include "platform/linux/atspi/text_offsets.h"

namespace handrel::linux_desktop {
namespace {

TEST(AtspiTextOffsets, CodePointsAndUtf16UnitsBothWays) {
  // a, 😀 (two units), b, 한, e, combining acute: 6 code points, 7 units.
  const std::string text = "a\xF0\x9F\x98\x80" "b\xED\x95\x9C" "e\xCC\x81";
  const int64_t unitsAt[] = {0, 1, 3, 4, 5, 6, 7};
  for (int64_t cp = 0; cp <= 6; ++cp) {
    SCOPED_TRACE(cp);
    EXPECT_EQ(utf16OffsetOfCodePoint(text, cp), unitsAt[cp]);
    EXPECT_EQ(codePointOffsetOfUtf16(text, unitsAt[cp]), cp);
  }
  EXPECT_EQ(utf16OffsetOfCodePoint(text, 99), 7) << "clamped to the end";
  EXPECT_EQ(utf16OffsetOfCodePoint(text, -3), 0);
  EXPECT_EQ(codePointOffsetOfUtf16(text, 2), 2) << "inside the surrogate pair: the whole pair";
  EXPECT_EQ(codePointOffsetOfUtf16(text, 50), 6);
  EXPECT_EQ(utf16OffsetOfCodePoint("", 3), 0);
}

}  // namespace
}  // namespace handrel::linux_desktop
