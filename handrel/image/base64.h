#pragma once
// Base64 with the standard alphabet (A-Z a-z 0-9 + /), "=" padding and no
// line breaks.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace handrel::image {

// The Base64 text of some bytes; a multiple of 4 characters long.
std::string encodeBase64(const uint8_t* data, size_t size);
std::string encodeBase64(const std::vector<uint8_t>& bytes);

// The bytes of a padded Base64 text; absent when the text is not exactly
// that (wrong length, a character outside the alphabet, misplaced padding,
// non-zero bits after the last byte).
std::optional<std::vector<uint8_t>> decodeBase64(std::string_view text);

}  // namespace handrel::image
