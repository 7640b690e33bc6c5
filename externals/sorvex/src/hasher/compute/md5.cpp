#include "hasher/compute/md5.h"

#include <algorithm>
#include <cstring>

namespace sorvex::hasher {

namespace {

inline uint32_t Rotl(uint32_t x, int s) { return (x << s) | (x >> (32 - s)); }

inline uint32_t LoadLe32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap32(v);
#endif
  return v;
}

}  // namespace

// Step: a = b + rotl(a + f(b, c, d) + M[m] + K, s). The terms are added so
// that the ones independent of b (the newest word) come first.
#define SORVEX_MD5_F(a, b, c, d, m, s, k) \
  { a += M[m] + k; a += ((c ^ d) & b) ^ d; a = Rotl(a, s) + b; }
#define SORVEX_MD5_G(a, b, c, d, m, s, k) \
  { a += M[m] + k; a += (~d & c); a += (d & b); a = Rotl(a, s) + b; }
#define SORVEX_MD5_H(a, b, c, d, m, s, k) \
  { a += M[m] + k; a += (c ^ d) ^ b; a = Rotl(a, s) + b; }
#define SORVEX_MD5_I(a, b, c, d, m, s, k) \
  { a += M[m] + k; a += (~d | b) ^ c; a = Rotl(a, s) + b; }

void Md5Blocks(Md5State& state, const uint8_t* p, size_t blocks) {
  uint32_t a = state.a, b = state.b, c = state.c, d = state.d;
  for (; blocks; --blocks, p += 64) {
    uint32_t M[16];
    for (int i = 0; i < 16; ++i) M[i] = LoadLe32(p + 4 * i);
    const uint32_t A = a, B = b, C = c, D = d;
    SORVEX_MD5_F(a, b, c, d, 0, 7, 0xd76aa478) SORVEX_MD5_F(d, a, b, c, 1, 12, 0xe8c7b756)
    SORVEX_MD5_F(c, d, a, b, 2, 17, 0x242070db) SORVEX_MD5_F(b, c, d, a, 3, 22, 0xc1bdceee)
    SORVEX_MD5_F(a, b, c, d, 4, 7, 0xf57c0faf) SORVEX_MD5_F(d, a, b, c, 5, 12, 0x4787c62a)
    SORVEX_MD5_F(c, d, a, b, 6, 17, 0xa8304613) SORVEX_MD5_F(b, c, d, a, 7, 22, 0xfd469501)
    SORVEX_MD5_F(a, b, c, d, 8, 7, 0x698098d8) SORVEX_MD5_F(d, a, b, c, 9, 12, 0x8b44f7af)
    SORVEX_MD5_F(c, d, a, b, 10, 17, 0xffff5bb1) SORVEX_MD5_F(b, c, d, a, 11, 22, 0x895cd7be)
    SORVEX_MD5_F(a, b, c, d, 12, 7, 0x6b901122) SORVEX_MD5_F(d, a, b, c, 13, 12, 0xfd987193)
    SORVEX_MD5_F(c, d, a, b, 14, 17, 0xa679438e) SORVEX_MD5_F(b, c, d, a, 15, 22, 0x49b40821)
    SORVEX_MD5_G(a, b, c, d, 1, 5, 0xf61e2562) SORVEX_MD5_G(d, a, b, c, 6, 9, 0xc040b340)
    SORVEX_MD5_G(c, d, a, b, 11, 14, 0x265e5a51) SORVEX_MD5_G(b, c, d, a, 0, 20, 0xe9b6c7aa)
    SORVEX_MD5_G(a, b, c, d, 5, 5, 0xd62f105d) SORVEX_MD5_G(d, a, b, c, 10, 9, 0x02441453)
    SORVEX_MD5_G(c, d, a, b, 15, 14, 0xd8a1e681) SORVEX_MD5_G(b, c, d, a, 4, 20, 0xe7d3fbc8)
    SORVEX_MD5_G(a, b, c, d, 9, 5, 0x21e1cde6) SORVEX_MD5_G(d, a, b, c, 14, 9, 0xc33707d6)
    SORVEX_MD5_G(c, d, a, b, 3, 14, 0xf4d50d87) SORVEX_MD5_G(b, c, d, a, 8, 20, 0x455a14ed)
    SORVEX_MD5_G(a, b, c, d, 13, 5, 0xa9e3e905) SORVEX_MD5_G(d, a, b, c, 2, 9, 0xfcefa3f8)
    SORVEX_MD5_G(c, d, a, b, 7, 14, 0x676f02d9) SORVEX_MD5_G(b, c, d, a, 12, 20, 0x8d2a4c8a)
    SORVEX_MD5_H(a, b, c, d, 5, 4, 0xfffa3942) SORVEX_MD5_H(d, a, b, c, 8, 11, 0x8771f681)
    SORVEX_MD5_H(c, d, a, b, 11, 16, 0x6d9d6122) SORVEX_MD5_H(b, c, d, a, 14, 23, 0xfde5380c)
    SORVEX_MD5_H(a, b, c, d, 1, 4, 0xa4beea44) SORVEX_MD5_H(d, a, b, c, 4, 11, 0x4bdecfa9)
    SORVEX_MD5_H(c, d, a, b, 7, 16, 0xf6bb4b60) SORVEX_MD5_H(b, c, d, a, 10, 23, 0xbebfbc70)
    SORVEX_MD5_H(a, b, c, d, 13, 4, 0x289b7ec6) SORVEX_MD5_H(d, a, b, c, 0, 11, 0xeaa127fa)
    SORVEX_MD5_H(c, d, a, b, 3, 16, 0xd4ef3085) SORVEX_MD5_H(b, c, d, a, 6, 23, 0x04881d05)
    SORVEX_MD5_H(a, b, c, d, 9, 4, 0xd9d4d039) SORVEX_MD5_H(d, a, b, c, 12, 11, 0xe6db99e5)
    SORVEX_MD5_H(c, d, a, b, 15, 16, 0x1fa27cf8) SORVEX_MD5_H(b, c, d, a, 2, 23, 0xc4ac5665)
    SORVEX_MD5_I(a, b, c, d, 0, 6, 0xf4292244) SORVEX_MD5_I(d, a, b, c, 7, 10, 0x432aff97)
    SORVEX_MD5_I(c, d, a, b, 14, 15, 0xab9423a7) SORVEX_MD5_I(b, c, d, a, 5, 21, 0xfc93a039)
    SORVEX_MD5_I(a, b, c, d, 12, 6, 0x655b59c3) SORVEX_MD5_I(d, a, b, c, 3, 10, 0x8f0ccc92)
    SORVEX_MD5_I(c, d, a, b, 10, 15, 0xffeff47d) SORVEX_MD5_I(b, c, d, a, 1, 21, 0x85845dd1)
    SORVEX_MD5_I(a, b, c, d, 8, 6, 0x6fa87e4f) SORVEX_MD5_I(d, a, b, c, 15, 10, 0xfe2ce6e0)
    SORVEX_MD5_I(c, d, a, b, 6, 15, 0xa3014314) SORVEX_MD5_I(b, c, d, a, 13, 21, 0x4e0811a1)
    SORVEX_MD5_I(a, b, c, d, 4, 6, 0xf7537e82) SORVEX_MD5_I(d, a, b, c, 11, 10, 0xbd3af235)
    SORVEX_MD5_I(c, d, a, b, 2, 15, 0x2ad7d2bb) SORVEX_MD5_I(b, c, d, a, 9, 21, 0xeb86d391)
    a += A;
    b += B;
    c += C;
    d += D;
  }
  state.a = a;
  state.b = b;
  state.c = c;
  state.d = d;
}

#undef SORVEX_MD5_F
#undef SORVEX_MD5_G
#undef SORVEX_MD5_H
#undef SORVEX_MD5_I

void Md5::Update(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  length_ += size;
  if (pending_size_) {
    size_t take = std::min(size, 64 - pending_size_);
    std::memcpy(pending_ + pending_size_, p, take);
    pending_size_ += take;
    p += take;
    size -= take;
    if (pending_size_ < 64) return;
    Md5Blocks(state_, pending_, 1);
    pending_size_ = 0;
  }
  size_t blocks = size / 64;
  if (blocks) {
    Md5Blocks(state_, p, blocks);
    p += blocks * 64;
    size -= blocks * 64;
  }
  if (size) {
    std::memcpy(pending_, p, size);
    pending_size_ = size;
  }
}

Md5Digest Md5::Finish() {
  // 0x80, zeros up to 56 mod 64, then the bit length little-endian.
  uint64_t bits = length_ * 8;
  uint8_t tail[128] = {0x80};
  size_t pad = (pending_size_ < 56 ? 56 : 120) - pending_size_;
  for (int i = 0; i < 8; ++i) tail[pad + i] = static_cast<uint8_t>(bits >> (8 * i));
  uint64_t length = length_;
  Update(tail, pad + 8);
  length_ = length;
  Md5Digest digest;
  const uint32_t words[4] = {state_.a, state_.b, state_.c, state_.d};
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) digest[4 * i + j] = static_cast<uint8_t>(words[i] >> (8 * j));
  }
  return digest;
}

std::string ToHex(const Md5Digest& digest) {
  static const char kHex[] = "0123456789abcdef";
  std::string out(32, '0');
  for (size_t i = 0; i < digest.size(); ++i) {
    out[2 * i] = kHex[digest[i] >> 4];
    out[2 * i + 1] = kHex[digest[i] & 0xF];
  }
  return out;
}

Md5Digest Md5Of(const void* data, size_t size) {
  Md5 md5;
  md5.Update(data, size);
  return md5.Finish();
}

}  // namespace sorvex::hasher
