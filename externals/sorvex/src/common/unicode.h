// Small Unicode helpers over utf8proc, shared by the hasher (NFC base
// names), the scanner (NFC patterns and paths, white space trimming) and
// the machine id (invalid UTF-8 in a command's output).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace sorvex::unicode {

// True when every byte is ASCII (such text is valid UTF-8 and already in
// NFC, so callers can skip both conversions). Reads eight bytes at a time.
inline bool IsAscii(std::string_view text) {
  const char* p = text.data();
  size_t n = text.size();
  uint64_t bits = 0;
  for (; n >= 8; p += 8, n -= 8) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    bits |= word;
  }
  for (; n > 0; ++p, --n) bits |= static_cast<unsigned char>(*p);
  return (bits & 0x8080808080808080ull) == 0;
}

// Replaces every invalid UTF-8 sequence by one U+FFFD per maximal subpart
// (a truncated sequence such as E2 82 is one subpart; a byte that starts no
// sequence is one); valid input is returned unchanged.
std::string ToValidUtf8(std::string_view text);

// Unicode Normalization Form C (UAX #15). Invalid UTF-8 is first made valid
// with ToValidUtf8.
std::string Nfc(std::string_view text);

// True for code points with the Unicode White_Space property.
bool IsWhiteSpace(char32_t cp);

// Removes Unicode white space at both ends. Invalid bytes are kept (and never
// count as white space).
std::string_view Trim(std::string_view text);

}  // namespace sorvex::unicode
