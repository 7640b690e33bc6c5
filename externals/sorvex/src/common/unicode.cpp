/*
 * Repairs, normalises and trims UTF-8 text, stepping through it with utf8::DecodeAt, which
 * consumes at least one byte per step and so guarantees that the loops end. Nfc repairs its input
 * with ToValidUtf8 before handing it to utf8proc.
 */
#include "common/unicode.h"

#include <cstdlib>

#include <utf8proc.h>

#include "common/utf8.h"

namespace sorvex::unicode {

std::string ToValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) {
    const utf8::Decoded step = utf8::DecodeAt(text, pos);
    if (step.valid) {
      out.append(text.substr(pos, step.length));
    } else {
      // For E2 82 41 the first step covers two bytes and appends one U+FFFD, then "A" is copied.
      // The replacement takes three bytes, so the output can outgrow the reserved size.
      utf8::Append(out, utf8::kReplacement);
    }
    pos += step.length;
  }
  return out;
}

std::string Nfc(std::string_view text) {
  std::string valid = ToValidUtf8(text);
  if (IsAscii(valid)) return valid;
  utf8proc_uint8_t* result = nullptr;
  const utf8proc_ssize_t n =
      utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(valid.data()), static_cast<utf8proc_ssize_t>(valid.size()),
                   &result, static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
  if (n < 0 || result == nullptr) return valid;  // cannot happen for valid UTF-8 short of memory
  std::string out(reinterpret_cast<const char*>(result), static_cast<size_t>(n));
  // utf8proc_map allocates the result with malloc and leaves it to the caller to free.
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

// The result is a view into the caller's bytes and must not outlive them.
std::string_view Trim(std::string_view text) {
  // Walk code points forward: skip leading white space, then remember the
  // end of the last step that is not white space (invalid steps never are).
  size_t begin = text.size();
  // begin == text.size() means that nothing but white space has been seen yet. For " a b " begin
  // becomes 1 and end moves to 2, then 4, which yields "a b" with its inner space.
  size_t end = 0;
  for (size_t pos = 0; pos < text.size();) {
    const utf8::Decoded step = utf8::DecodeAt(text, pos);
    const bool white = step.valid && IsWhiteSpace(step.code_point);
    if (!white && begin == text.size()) begin = pos;
    pos += step.length;
    if (!white) end = pos;
  }
  if (begin == text.size()) return text.substr(text.size());
  return text.substr(begin, end - begin);
}

}  // namespace sorvex::unicode
