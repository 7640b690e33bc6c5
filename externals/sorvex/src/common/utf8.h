// The UTF-8 decoder and encoder that every sorvex part uses (the glob
// compiler and matcher, the Unicode helpers, the debug-line quoting).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace sorvex::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

// One step of decoding.
struct Decoded {
  char32_t code_point;  // the scalar value; U+FFFD when !valid
  size_t length;        // bytes consumed, at least 1
  bool valid;
};

// Decodes the sequence that starts at text[pos] (precondition: pos <
// text.size()). A well-formed sequence yields its scalar value. Anything
// else (a stray continuation byte, an overlong form, a surrogate, a value
// beyond U+10FFFF, a truncated sequence) yields U+FFFD with valid = false
// and length = its maximal subpart: the longest start of a well-formed
// sequence found there, at least one byte. So replacing each invalid step
// by one U+FFFD is the Unicode "maximal subpart" practice, and a subpart
// never swallows the first byte of a following valid sequence.
inline Decoded DecodeAt(std::string_view text, size_t pos) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char b0 = byte(pos);
  if (b0 < 0x80) return {b0, 1, true};
  size_t need = 0;
  char32_t cp = 0;
  unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2, cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3, cp = b0 & 0x0F;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4, cp = b0 & 0x07;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return {kReplacement, 1, false};
  }
  size_t length = 1;
  for (; length < need && pos + length < text.size(); ++length) {
    const unsigned char b = byte(pos + length);
    const bool fits = length == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
    if (!fits) break;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (length < need) return {kReplacement, length, false};
  return {cp, length, true};
}

// Decodes at text[pos] and advances pos past the step (see DecodeAt).
inline char32_t Decode(std::string_view text, size_t& pos) {
  const Decoded step = DecodeAt(text, pos);
  pos += step.length;
  return step.code_point;
}

// Appends the UTF-8 form of `cp` (a Unicode scalar value) to `out`.
inline void Append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace sorvex::utf8
