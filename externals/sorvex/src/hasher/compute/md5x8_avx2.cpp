// AVX2 kernel of Md5Blocks8, built on x86 only. This file alone is compiled
// with -mavx2 (see src/hasher/CMakeLists.txt) and uses only intrinsics and
// plain C, so that no inline library function is instantiated with AVX2
// instructions; it runs only after Md5x8Available() said yes.
#include <immintrin.h>

#include "hasher/compute/md5x8.h"

namespace sorvex::hasher::detail {

namespace {

#define ROTL(x, s) _mm256_or_si256(_mm256_slli_epi32((x), (s)), _mm256_srli_epi32((x), 32 - (s)))
#define ADD(x, y) _mm256_add_epi32((x), (y))
#define KV(k) _mm256_set1_epi32(static_cast<int>(k))

// a = b + rotl(a + f + W[m] + K, s); the terms without b first.
#define STEP_F(a, b, c, d, m, s, k)                                                              \
  a = ADD(a, ADD(W[m], KV(k)));                                                                  \
  a = ADD(a, _mm256_xor_si256(_mm256_and_si256(_mm256_xor_si256(c, d), b), d));                  \
  a = ADD(ROTL(a, s), b);
#define STEP_G(a, b, c, d, m, s, k)                                                              \
  a = ADD(a, ADD(W[m], KV(k)));                                                                  \
  a = ADD(a, _mm256_andnot_si256(d, c));                                                         \
  a = ADD(a, _mm256_and_si256(d, b));                                                            \
  a = ADD(ROTL(a, s), b);
#define STEP_H(a, b, c, d, m, s, k)                                                              \
  a = ADD(a, ADD(W[m], KV(k)));                                                                  \
  a = ADD(a, _mm256_xor_si256(_mm256_xor_si256(c, d), b));                                       \
  a = ADD(ROTL(a, s), b);
#define STEP_I(a, b, c, d, m, s, k)                                                              \
  a = ADD(a, ADD(W[m], KV(k)));                                                                  \
  a = ADD(a, _mm256_xor_si256(_mm256_or_si256(_mm256_xor_si256(d, ones), b), c));               \
  a = ADD(ROTL(a, s), b);

inline void Transpose8(__m256i r[8], __m256i* out) {
  __m256i t0 = _mm256_unpacklo_epi32(r[0], r[1]), t1 = _mm256_unpackhi_epi32(r[0], r[1]);
  __m256i t2 = _mm256_unpacklo_epi32(r[2], r[3]), t3 = _mm256_unpackhi_epi32(r[2], r[3]);
  __m256i t4 = _mm256_unpacklo_epi32(r[4], r[5]), t5 = _mm256_unpackhi_epi32(r[4], r[5]);
  __m256i t6 = _mm256_unpacklo_epi32(r[6], r[7]), t7 = _mm256_unpackhi_epi32(r[6], r[7]);
  __m256i u0 = _mm256_unpacklo_epi64(t0, t2), u1 = _mm256_unpackhi_epi64(t0, t2);
  __m256i u2 = _mm256_unpacklo_epi64(t1, t3), u3 = _mm256_unpackhi_epi64(t1, t3);
  __m256i u4 = _mm256_unpacklo_epi64(t4, t6), u5 = _mm256_unpackhi_epi64(t4, t6);
  __m256i u6 = _mm256_unpacklo_epi64(t5, t7), u7 = _mm256_unpackhi_epi64(t5, t7);
  out[0] = _mm256_permute2x128_si256(u0, u4, 0x20);
  out[1] = _mm256_permute2x128_si256(u1, u5, 0x20);
  out[2] = _mm256_permute2x128_si256(u2, u6, 0x20);
  out[3] = _mm256_permute2x128_si256(u3, u7, 0x20);
  out[4] = _mm256_permute2x128_si256(u0, u4, 0x31);
  out[5] = _mm256_permute2x128_si256(u1, u5, 0x31);
  out[6] = _mm256_permute2x128_si256(u2, u6, 0x31);
  out[7] = _mm256_permute2x128_si256(u3, u7, 0x31);
}

}  // namespace

void Md5Blocks8Avx2(Md5State* const states[kMd5Lanes], const uint8_t* const data[kMd5Lanes], size_t blocks) {
  alignas(32) uint32_t sa[8], sb[8], sc[8], sd[8];
  const uint8_t* p[8];
  for (int i = 0; i < 8; ++i) {
    sa[i] = states[i]->a;
    sb[i] = states[i]->b;
    sc[i] = states[i]->c;
    sd[i] = states[i]->d;
    p[i] = data[i];
  }
  __m256i a = _mm256_load_si256(reinterpret_cast<const __m256i*>(sa));
  __m256i b = _mm256_load_si256(reinterpret_cast<const __m256i*>(sb));
  __m256i c = _mm256_load_si256(reinterpret_cast<const __m256i*>(sc));
  __m256i d = _mm256_load_si256(reinterpret_cast<const __m256i*>(sd));
  const __m256i ones = _mm256_set1_epi32(-1);
  for (; blocks; --blocks) {
    __m256i W[16];
    __m256i r[8];
    for (int i = 0; i < 8; ++i) r[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p[i]));
    Transpose8(r, W);
    for (int i = 0; i < 8; ++i) r[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p[i] + 32));
    Transpose8(r, W + 8);
    for (int i = 0; i < 8; ++i) p[i] += 64;
    const __m256i A = a, B = b, C = c, D = d;
    STEP_F(a, b, c, d, 0, 7, 0xd76aa478) STEP_F(d, a, b, c, 1, 12, 0xe8c7b756)
    STEP_F(c, d, a, b, 2, 17, 0x242070db) STEP_F(b, c, d, a, 3, 22, 0xc1bdceee)
    STEP_F(a, b, c, d, 4, 7, 0xf57c0faf) STEP_F(d, a, b, c, 5, 12, 0x4787c62a)
    STEP_F(c, d, a, b, 6, 17, 0xa8304613) STEP_F(b, c, d, a, 7, 22, 0xfd469501)
    STEP_F(a, b, c, d, 8, 7, 0x698098d8) STEP_F(d, a, b, c, 9, 12, 0x8b44f7af)
    STEP_F(c, d, a, b, 10, 17, 0xffff5bb1) STEP_F(b, c, d, a, 11, 22, 0x895cd7be)
    STEP_F(a, b, c, d, 12, 7, 0x6b901122) STEP_F(d, a, b, c, 13, 12, 0xfd987193)
    STEP_F(c, d, a, b, 14, 17, 0xa679438e) STEP_F(b, c, d, a, 15, 22, 0x49b40821)
    STEP_G(a, b, c, d, 1, 5, 0xf61e2562) STEP_G(d, a, b, c, 6, 9, 0xc040b340)
    STEP_G(c, d, a, b, 11, 14, 0x265e5a51) STEP_G(b, c, d, a, 0, 20, 0xe9b6c7aa)
    STEP_G(a, b, c, d, 5, 5, 0xd62f105d) STEP_G(d, a, b, c, 10, 9, 0x02441453)
    STEP_G(c, d, a, b, 15, 14, 0xd8a1e681) STEP_G(b, c, d, a, 4, 20, 0xe7d3fbc8)
    STEP_G(a, b, c, d, 9, 5, 0x21e1cde6) STEP_G(d, a, b, c, 14, 9, 0xc33707d6)
    STEP_G(c, d, a, b, 3, 14, 0xf4d50d87) STEP_G(b, c, d, a, 8, 20, 0x455a14ed)
    STEP_G(a, b, c, d, 13, 5, 0xa9e3e905) STEP_G(d, a, b, c, 2, 9, 0xfcefa3f8)
    STEP_G(c, d, a, b, 7, 14, 0x676f02d9) STEP_G(b, c, d, a, 12, 20, 0x8d2a4c8a)
    STEP_H(a, b, c, d, 5, 4, 0xfffa3942) STEP_H(d, a, b, c, 8, 11, 0x8771f681)
    STEP_H(c, d, a, b, 11, 16, 0x6d9d6122) STEP_H(b, c, d, a, 14, 23, 0xfde5380c)
    STEP_H(a, b, c, d, 1, 4, 0xa4beea44) STEP_H(d, a, b, c, 4, 11, 0x4bdecfa9)
    STEP_H(c, d, a, b, 7, 16, 0xf6bb4b60) STEP_H(b, c, d, a, 10, 23, 0xbebfbc70)
    STEP_H(a, b, c, d, 13, 4, 0x289b7ec6) STEP_H(d, a, b, c, 0, 11, 0xeaa127fa)
    STEP_H(c, d, a, b, 3, 16, 0xd4ef3085) STEP_H(b, c, d, a, 6, 23, 0x04881d05)
    STEP_H(a, b, c, d, 9, 4, 0xd9d4d039) STEP_H(d, a, b, c, 12, 11, 0xe6db99e5)
    STEP_H(c, d, a, b, 15, 16, 0x1fa27cf8) STEP_H(b, c, d, a, 2, 23, 0xc4ac5665)
    STEP_I(a, b, c, d, 0, 6, 0xf4292244) STEP_I(d, a, b, c, 7, 10, 0x432aff97)
    STEP_I(c, d, a, b, 14, 15, 0xab9423a7) STEP_I(b, c, d, a, 5, 21, 0xfc93a039)
    STEP_I(a, b, c, d, 12, 6, 0x655b59c3) STEP_I(d, a, b, c, 3, 10, 0x8f0ccc92)
    STEP_I(c, d, a, b, 10, 15, 0xffeff47d) STEP_I(b, c, d, a, 1, 21, 0x85845dd1)
    STEP_I(a, b, c, d, 8, 6, 0x6fa87e4f) STEP_I(d, a, b, c, 15, 10, 0xfe2ce6e0)
    STEP_I(c, d, a, b, 6, 15, 0xa3014314) STEP_I(b, c, d, a, 13, 21, 0x4e0811a1)
    STEP_I(a, b, c, d, 4, 6, 0xf7537e82) STEP_I(d, a, b, c, 11, 10, 0xbd3af235)
    STEP_I(c, d, a, b, 2, 15, 0x2ad7d2bb) STEP_I(b, c, d, a, 9, 21, 0xeb86d391)
    a = ADD(a, A);
    b = ADD(b, B);
    c = ADD(c, C);
    d = ADD(d, D);
  }
  _mm256_store_si256(reinterpret_cast<__m256i*>(sa), a);
  _mm256_store_si256(reinterpret_cast<__m256i*>(sb), b);
  _mm256_store_si256(reinterpret_cast<__m256i*>(sc), c);
  _mm256_store_si256(reinterpret_cast<__m256i*>(sd), d);
  for (int i = 0; i < 8; ++i) {
    states[i]->a = sa[i];
    states[i]->b = sb[i];
    states[i]->c = sc[i];
    states[i]->d = sd[i];
  }
}

}  // namespace sorvex::hasher::detail
