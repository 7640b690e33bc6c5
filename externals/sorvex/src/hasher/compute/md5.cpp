/*
 * Computes MD5 over data that arrives in pieces of any size. Update passes whole 64-byte blocks
 * straight from the caller's memory to blocks_ and keeps a remainder of at most 63 bytes in
 * pending_ for the next call. Finish pads through Update and reads the digest from the chaining
 * state, so it ends the stream.
 */
#include "hasher/compute/md5.h"

#include <algorithm>
#include <cstring>

#include "hasher/compute/md5_lanes.h"
#include "hasher/compute/md5_steps.h"

namespace sorvex::hasher {

namespace {

// s must lie in 1 to 31, since a shift by 32 is undefined; the step list uses 4 to 23.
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
// The two terms never share a set bit, so adding them separately equals OR-ing them.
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
    SORVEX_MD5_64_STEPS(SORVEX_MD5_F, SORVEX_MD5_G, SORVEX_MD5_H, SORVEX_MD5_I)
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

Md5::Md5() : blocks_(FastestMd5Blocks()) {}

void Md5::Update(const void* data, size_t size) {
  const auto* p = static_cast<const uint8_t*>(data);
  length_ += size;
  if (pending_size_) {
    size_t take = std::min(size, 64 - pending_size_);
    std::memcpy(pending_ + pending_size_, p, take);
    pending_size_ += take;
    p += take;
    size -= take;
    // Still short of a block, so all input has been consumed.
    if (pending_size_ < 64) return;
    blocks_(state_, pending_, 1);
    pending_size_ = 0;
  }
  size_t blocks = size / 64;
  if (blocks) {
    blocks_(state_, p, blocks);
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
  // With 3 bytes pending, pad is 53 and 3 + 53 + 8 = 64 fills one block. With 60 pending the
  // length no longer fits, so pad is 60 and the total is 128, two blocks.
  size_t pad = (pending_size_ < 56 ? 56 : 120) - pending_size_;
  for (int i = 0; i < 8; ++i) tail[pad + i] = static_cast<uint8_t>(bits >> (8 * i));
  uint64_t length = length_;
  Update(tail, pad + 8);
  // Update counted the padding as input; length_ goes back to the message bytes.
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
