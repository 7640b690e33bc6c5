#pragma once
// Text measured and cut in UTF-16 code units while held as UTF-8.
//
// Cutting at a UTF-16 offset can split a surrogate pair. The halves are then
// kept as "generalized UTF-8" (a surrogate encoded as its own three-byte
// sequence), which the reply writer turns into a \u escape. Input that is not
// valid UTF-8 counts one unit per invalid byte.

#include <cstdint>
#include <string>
#include <string_view>

namespace handrel::text {

// Number of UTF-16 code units of a UTF-8 text.
int64_t utf16Length(std::string_view utf8);

// The units [start, start + count) of a UTF-8 text, clamped to the text.
std::string utf16Slice(std::string_view utf8, int64_t start, int64_t count);

// Conversions between UTF-8 (generalized: lone surrogates allowed) and UTF-16.
std::u16string toUtf16(std::string_view utf8);
std::string fromUtf16(std::u16string_view utf16);

// Decodes one code point (or one lone surrogate) at `pos`, advancing `pos`.
// Returns -1 for a byte that starts no valid sequence (and skips that byte).
int32_t decodeCodePoint(std::string_view utf8, size_t& pos);

// Appends the generalized UTF-8 encoding of a code point or surrogate.
void appendCodePoint(std::string& out, uint32_t codePoint);

}  // namespace handrel::text
