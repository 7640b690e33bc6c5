/*
 * Converts between UTF-8 and UTF-16 so that text held in bytes can be measured and cut by UTF-16
 * units. Reading goes through decodeCodePoint and writing through appendCodePoint; utf16Slice
 * converts the whole text, cuts it and converts back. utf16Length and toUtf16 must agree on one
 * unit per invalid byte, or offsets counted with one would miss in the other.
 */
#include "text/utf16.h"

namespace handrel::text {

// Needs pos < s.size(), as the first byte is read unchecked. Each failure advances by one byte
// only, so the bytes after it get their own try: E2 82 41 gives -1, -1 and then "A".
int32_t decodeCodePoint(std::string_view s, size_t& pos) {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(s[i]); };
  uint8_t b0 = byte(pos);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  int extra;
  uint32_t cp, min;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++pos;
    return -1;
  }
  // The last continuation byte sits at pos + extra, so that index must lie inside the text.
  if (pos + extra >= s.size()) {
    ++pos;
    return -1;
  }
  for (int k = 1; k <= extra; ++k) {
    uint8_t b = byte(pos + k);
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return -1;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // min rejects overlong forms: C0 80 decodes to 0, below 0x80. Surrogates pass on purpose, since
  // split pairs are stored that way.
  if (cp < min || cp > 0x10FFFF) {
    ++pos;
    return -1;
  }
  pos += extra + 1;
  return static_cast<int32_t>(cp);
}

void appendCodePoint(std::string& out, uint32_t cp) {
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

int64_t utf16Length(std::string_view s) {
  int64_t units = 0;
  for (size_t pos = 0; pos < s.size();) {
    int32_t cp = decodeCodePoint(s, pos);
    units += cp >= 0x10000 ? 2 : 1;
  }
  return units;
}

std::u16string toUtf16(std::string_view s) {
  std::u16string out;
  // Enough for any input, as no sequence yields more units than it has bytes.
  out.reserve(s.size());
  for (size_t pos = 0; pos < s.size();) {
    int32_t cp = decodeCodePoint(s, pos);
    if (cp < 0) {
      out += u'\uFFFD';
    } else if (cp >= 0x10000) {
      // U+1F600 leaves 0xF600, whose upper bits give D83D and lower ten bits DE00.
      uint32_t v = static_cast<uint32_t>(cp) - 0x10000;
      out += static_cast<char16_t>(0xD800 | (v >> 10));
      out += static_cast<char16_t>(0xDC00 | (v & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string fromUtf16(std::u16string_view u) {
  std::string out;
  out.reserve(u.size());
  for (size_t i = 0; i < u.size(); ++i) {
    uint32_t c = u[i];
    // Only a high half directly followed by a low half is joined; a lone one falls through and is
    // written as three bytes.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < u.size() && u[i + 1] >= 0xDC00 && u[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (u[i + 1] - 0xDC00);
      ++i;
    }
    appendCodePoint(out, c);
  }
  return out;
}

std::string utf16Slice(std::string_view s, int64_t start, int64_t count) {
  if (start < 0) start = 0;
  if (count <= 0) return {};
  std::u16string whole = toUtf16(s);
  // substr throws when the start is beyond the end, so this must come first; a count that is too
  // long is cut by substr itself.
  if (start >= static_cast<int64_t>(whole.size())) return {};
  return fromUtf16(std::u16string_view(whole).substr(static_cast<size_t>(start), static_cast<size_t>(count)));
}

}  // namespace handrel::text
