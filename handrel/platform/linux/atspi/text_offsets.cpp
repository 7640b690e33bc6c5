/*
 * Converts offsets by decoding the text from its start, so the cost grows with the offset.
 */
#include "platform/linux/atspi/text_offsets.h"

#include "text/utf16.h"

namespace handrel::linux_desktop {
namespace {

int64_t unitsOf(int32_t codePoint) { return codePoint > 0xFFFF ? 2 : 1; }

}  // namespace

int64_t utf16OffsetOfCodePoint(std::string_view utf8, int64_t codePoints) {
  int64_t units = 0;
  size_t pos = 0;
  // For "a", U+1F600, "b", offset 2 gives 1 + 2 = 3 units.
  for (int64_t k = 0; k < codePoints && pos < utf8.size(); ++k) units += unitsOf(text::decodeCodePoint(utf8, pos));
  return units;
}

int64_t codePointOffsetOfUtf16(std::string_view utf8, int64_t units) {
  int64_t codePoints = 0, seen = 0;
  size_t pos = 0;
  // In that text, unit offset 2 takes seen to 1, then 3, and returns 2.
  while (seen < units && pos < utf8.size()) {
    seen += unitsOf(text::decodeCodePoint(utf8, pos));
    ++codePoints;
  }
  return codePoints;
}

}  // namespace handrel::linux_desktop
