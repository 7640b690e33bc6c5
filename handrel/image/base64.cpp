/*
 * Converts between bytes and Base64 text by packing three bytes into a 24-bit number and cutting
 * it into four 6-bit digits, or the reverse. Decoding is strict, so each byte sequence has exactly
 * one accepted text.
 */
#include "image/base64.h"

namespace handrel::image {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int valueOf(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

std::string encodeBase64(const uint8_t* data, size_t size) {
  std::string out;
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  out.reserve((size + 2) / 3 * 4);
  size_t k = 0;
  for (; k + 3 <= size; k += 3) {
    uint32_t v = (uint32_t{data[k]} << 16) | (uint32_t{data[k + 1]} << 8) | data[k + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One leftover byte fills two digits, the second with four zero bits at its end: 0x4D becomes
  // "TQ==". Two leftover bytes fill three digits.
  if (size - k == 1) {
    uint32_t v = uint32_t{data[k]} << 16;
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += "==";
  } else if (size - k == 2) {
    uint32_t v = (uint32_t{data[k]} << 16) | (uint32_t{data[k + 1]} << 8);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += '=';
  }
  return out;
}

std::string encodeBase64(const std::vector<uint8_t>& bytes) { return encodeBase64(bytes.data(), bytes.size()); }

std::optional<std::vector<uint8_t>> decodeBase64(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::vector<uint8_t> out;
  out.reserve(text.size() / 4 * 3);
  for (size_t k = 0; k < text.size(); k += 4) {
    bool last = k + 4 == text.size();
    int padding = 0;
    // Padding is recognised only at the end of the last group; an "=" elsewhere reaches valueOf,
    // gives -1 and rejects the text.
    if (last && text[k + 3] == '=') padding = text[k + 2] == '=' ? 2 : 1;
    uint32_t v = 0;
    for (int j = 0; j < 4; ++j) {
      int digit = j >= 4 - padding ? 0 : valueOf(text[k + j]);
      // "TR==" passes this test but leaves v = 0x4D1000, whose low 16 bits are not zero, so the
      // check below refuses it.
      if (digit < 0) return std::nullopt;
      v = (v << 6) | static_cast<uint32_t>(digit);
    }
    // The unused low bits of a padded group must be zero.
    if ((padding == 1 && (v & 0xFF) != 0) || (padding == 2 && (v & 0xFFFF) != 0)) return std::nullopt;
    out.push_back(static_cast<uint8_t>(v >> 16));
    if (padding < 2) out.push_back(static_cast<uint8_t>(v >> 8));
    if (padding < 1) out.push_back(static_cast<uint8_t>(v));
  }
  return out;
}

}  // namespace handrel::image
