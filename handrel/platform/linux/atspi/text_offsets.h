#pragma once
// AT-SPI's Text interface counts offsets in code points; the service counts
// UTF-16 code units. Every conversion between the two goes through here.

#include <cstdint>
#include <string_view>

namespace handrel::linux_desktop {

// The UTF-16 offset of the code-point offset `codePoints` in a UTF-8 text
// (clamped to the text's end; negative offsets count as 0).
int64_t utf16OffsetOfCodePoint(std::string_view utf8, int64_t codePoints);

// The code-point offset of the UTF-16 offset `units` (clamped likewise; an
// offset inside a surrogate pair counts the whole pair).
int64_t codePointOffsetOfUtf16(std::string_view utf8, int64_t units);

}  // namespace handrel::linux_desktop
