/*
 * Lower-cases text by decoding it into a vector of code points and encoding each one's mapping,
 * since the choice between the two small sigmas depends on letters before and after the current
 * one. Only U+0130 and U+03A3 get special handling; other code points go through the one-to-one
 * mapping of utf8proc.
 */
#include "common/full_lowercase.h"

#include <vector>

#include <utf8proc.h>

#include "common/unicode.h"
#include "common/utf8.h"

namespace sorvex::unicode {

namespace {

bool IsCased(char32_t c) {
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
      return true;
    default:
      return false;
  }
}

bool IsCaseIgnorable(char32_t c) {
  // These marks have punctuation categories, which the category switch below does not accept, so
  // they have to be listed singly.
  switch (c) {
    case 0x0027: case 0x002E: case 0x003A: case 0x00B7: case 0x0387: case 0x05F4:
    case 0x2018: case 0x2019: case 0x2024: case 0x2027: case 0xFE13: case 0xFE52:
    case 0xFE55: case 0xFF07: case 0xFF0E: case 0xFF1A:
      return true;
    default:
      break;
  }
  switch (utf8proc_category(static_cast<utf8proc_int32_t>(c))) {
    case UTF8PROC_CATEGORY_MN:
    case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_CF:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_SK:
      return true;
    default:
      return false;
  }
}

// Final_Sigma: a cased letter before (skipping case-ignorables) and none
// after (skipping case-ignorables).
bool IsFinalSigma(const std::vector<char32_t>& text, size_t i) {
  bool cased_before = false;
  // Testing before decrementing keeps the unsigned index from wrapping: with i = 0 the body never
  // runs and the sigma counts as not final.
  for (size_t j = i; j-- > 0;) {
    if (IsCaseIgnorable(text[j])) continue;
    cased_before = IsCased(text[j]);
    break;
  }
  if (!cased_before) return false;
  for (size_t j = i + 1; j < text.size(); ++j) {
    if (IsCaseIgnorable(text[j])) continue;
    return !IsCased(text[j]);
  }
  // Only ignorable characters, or nothing, followed: in U+0391 U+03A3 "." the full stop is skipped
  // and the sigma is final.
  return true;
}

}  // namespace

std::string FullLowercase(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  if (unicode::IsAscii(text)) {
    for (char c : text) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return out;
  }
  std::vector<char32_t> code_points;
  for (size_t pos = 0; pos < text.size();) code_points.push_back(utf8::Decode(text, pos));
  for (size_t i = 0; i < code_points.size(); ++i) {
    const char32_t c = code_points[i];
    // utf8proc_tolower returns a single code point, so this two-code-point result is written by
    // hand; it grows from two bytes to three.
    if (c == 0x0130) {
      out += "i\xCC\x87";  // i + COMBINING DOT ABOVE
    } else if (c == 0x03A3) {
      utf8::Append(out, IsFinalSigma(code_points, i) ? 0x03C2 : 0x03C3);
    } else {
      utf8::Append(out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c))));
    }
  }
  return out;
}

}  // namespace sorvex::unicode
