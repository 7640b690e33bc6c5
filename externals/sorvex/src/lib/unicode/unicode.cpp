/*
 * Repairs, normalizes, trims and lower-cases UTF-8 text through utf8proc. The decoding loops share
 * one pattern: utf8proc_iterate decodes the code point at the current position, and a non-positive
 * length or a negative code point marks malformed bytes. ToValidUtf8 replaces such bytes, while
 * Trim and Lowercase carry them through unchanged. Nfc repairs first, because utf8proc_map reports
 * an error on malformed input.
 */
#include "lib/unicode/unicode.h"

#include <cstdlib>

#include <utf8proc.h>

namespace sorvex::unicode {

namespace {

const utf8proc_uint8_t* Bytes(std::string_view text) {
  return reinterpret_cast<const utf8proc_uint8_t*>(text.data());
}

void AppendCodePoint(std::string& out, utf8proc_int32_t cp) {
  utf8proc_uint8_t buf[4];
  utf8proc_ssize_t n = utf8proc_encode_char(cp, buf);
  out.append(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
}

// Length of the maximal subpart at `p`: the longest prefix of a well-formed
// sequence that the bytes start, at least one byte. Each such subpart becomes
// one U+FFFD.
utf8proc_ssize_t InvalidSequenceLength(const utf8proc_uint8_t* p, utf8proc_ssize_t left) {
  const utf8proc_uint8_t b0 = p[0];
  utf8proc_ssize_t need;
  // Narrowed below for four lead bytes: E0 and F0 would otherwise admit overlong forms, ED
  // surrogates, and F4 values above U+10FFFF. So ED A0 80 yields length 1 at ED, and its three
  // bytes become three U+FFFD.
  utf8proc_uint8_t low = 0x80, high = 0xBF;  // range of the second byte
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return 1;
  }
  utf8proc_ssize_t length = 1;
  // E2 82 41 gives 2: 82 fits and 41 does not, so decoding resumes at 41. Stopping at `left` keeps
  // a sequence cut off by the end of the text in bounds.
  for (; length < need && length < left; ++length) {
    const utf8proc_uint8_t b = p[length];
    const bool fits = length == 1 ? (b >= low && b <= high) : (b >= 0x80 && b <= 0xBF);
    if (!fits) break;
  }
  return length;
}

}  // namespace

std::string ToValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const utf8proc_uint8_t* p = Bytes(text);
  utf8proc_ssize_t left = static_cast<utf8proc_ssize_t>(text.size());
  while (left > 0) {
    utf8proc_int32_t cp = -1;
    utf8proc_ssize_t n = utf8proc_iterate(p, left, &cp);
    if (n <= 0 || cp < 0) {
      out += "\xEF\xBF\xBD";
      const utf8proc_ssize_t skip = InvalidSequenceLength(p, left);
      p += skip;
      left -= skip;
      continue;
    }
    out.append(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
    p += n;
    left -= n;
  }
  return out;
}

std::string Nfc(std::string_view text) {
  std::string valid = ToValidUtf8(text);
  // Pure ASCII is already in NFC.
  bool ascii = true;
  for (unsigned char c : valid) {
    if (c >= 0x80) { ascii = false; break; }
  }
  if (ascii) return valid;
  utf8proc_uint8_t* result = nullptr;
  // The size is passed explicitly, so embedded NUL bytes do not end the text. utf8proc allocates
  // the result with malloc, hence std::free below.
  utf8proc_ssize_t n = utf8proc_map(Bytes(valid), static_cast<utf8proc_ssize_t>(valid.size()), &result,
                                    static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
  if (n < 0 || result == nullptr) return valid;  // cannot happen for valid UTF-8 short of memory
  std::string out(reinterpret_cast<const char*>(result), static_cast<size_t>(n));
  std::free(result);
  return out;
}

bool IsWhiteSpace(char32_t cp) {
  switch (cp) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
    case 0x85: case 0xA0: case 0x1680:
    case 0x2000: case 0x2001: case 0x2002: case 0x2003: case 0x2004: case 0x2005:
    case 0x2006: case 0x2007: case 0x2008: case 0x2009: case 0x200A:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return false;
  }
}

// Returns a view into the caller's bytes, so it must not outlive them. For " a b " begin is 1 and
// end moves to 2 and then 4, giving "a b"; text of white space alone gives an empty view.
std::string_view Trim(std::string_view text) {
  // Leading.
  size_t begin = 0;
  while (begin < text.size()) {
    utf8proc_int32_t cp = -1;
    utf8proc_ssize_t n = utf8proc_iterate(Bytes(text) + begin, static_cast<utf8proc_ssize_t>(text.size() - begin), &cp);
    if (n <= 0 || cp < 0 || !IsWhiteSpace(static_cast<char32_t>(cp))) break;
    begin += static_cast<size_t>(n);
  }
  // Trailing: walk code points forward, remembering the end of the last
  // non-white-space one.
  size_t end = begin;
  size_t pos = begin;
  while (pos < text.size()) {
    utf8proc_int32_t cp = -1;
    utf8proc_ssize_t n = utf8proc_iterate(Bytes(text) + pos, static_cast<utf8proc_ssize_t>(text.size() - pos), &cp);
    if (n <= 0 || cp < 0) {
      // A malformed byte counts as content, so it is kept and bounds the trimming.
      pos += 1;
      end = pos;
      continue;
    }
    pos += static_cast<size_t>(n);
    if (!IsWhiteSpace(static_cast<char32_t>(cp))) end = pos;
  }
  return text.substr(begin, end - begin);
}

std::string Lowercase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    utf8proc_int32_t cp = -1;
    utf8proc_ssize_t n = utf8proc_iterate(Bytes(text) + pos, static_cast<utf8proc_ssize_t>(text.size() - pos), &cp);
    if (n <= 0 || cp < 0) {
      out += text[pos];
      pos += 1;
      continue;
    }
    // Maps one code point to one, without context or locale. The byte length can change: U+212A
    // takes three bytes, its lower case "k" one.
    AppendCodePoint(out, utf8proc_tolower(cp));
    pos += static_cast<size_t>(n);
  }
  return out;
}

}  // namespace sorvex::unicode
