// AVX2 kernel: eight MD5 lanes in 256-bit registers, built on x86 only.
// This file alone is compiled with -mavx2 (see src/hasher/CMakeLists.txt)
// and uses only intrinsics and plain C, so that no inline library function
// is instantiated with AVX2 instructions; it runs only after the CPU check
// of md5_lanes_x86.cpp.
#include <immintrin.h>

#include "hasher/compute/md5_lanes.h"
#include "hasher/compute/md5_steps.h"

namespace sorvex::hasher::detail {

namespace {

// AVX2 has no packed 32-bit rotate, so two shifts are joined: with s = 7, x << 7 supplies the
// upper 25 bits and x >> 25 brings the 7 lost bits back at the bottom.
#define ROTL(x, s) _mm256_or_si256(_mm256_slli_epi32((x), (s)), _mm256_srli_epi32((x), 32 - (s)))
#define ADD(x, y) _mm256_add_epi32((x), (y))
#define KV(k) _mm256_set1_epi32(static_cast<int>(k))

// a = b + rotl(a + f + W[m] + K, s); the terms without b first. The empty
// asm statement keeps the compiler from reassociating the sum, which would
// put the message word's add back on the dependency chain.
#define STEP_F(a, b, c, d, m, s, k)                                                              \
  a = ADD(a, ADD(W[m], KV(k)));                                                                  \
  __asm__("" : "+x"(a));                                                                         \
  a = ADD(a, _mm256_xor_si256(_mm256_and_si256(_mm256_xor_si256(c, d), b), d));                  \
  a = ADD(ROTL(a, s), b);
// Where a bit of d is set the round function takes b, elsewhere c. The halves d & b and ~d & c
// never share a set bit, so adding them one after the other equals adding their OR. Only the
// second add needs b, the value the previous step has just produced.
#define STEP_G(a, b, c, d, m, s, k)                                                              \
  a = ADD(a, ADD(W[m], KV(k)));                                                                  \
  __asm__("" : "+x"(a));                                                                         \
  a = ADD(a, _mm256_andnot_si256(d, c));                                                         \
  a = ADD(a, _mm256_and_si256(d, b));                                                            \
  a = ADD(ROTL(a, s), b);
// The grouping matters for speed: c ^ d can be computed before b arrives from the previous step.
#define STEP_H(a, b, c, d, m, s, k)                                                              \
  a = ADD(a, ADD(W[m], KV(k)));                                                                  \
  __asm__("" : "+x"(a));                                                                         \
  a = ADD(a, _mm256_xor_si256(_mm256_xor_si256(c, d), b));                                       \
  a = ADD(ROTL(a, s), b);
// Computes c ^ (b | ~d). AVX2 has no NOT, so d is inverted by XOR with `ones`, which must be in
// scope wherever this is expanded, as must W.
#define STEP_I(a, b, c, d, m, s, k)                                                              \
  a = ADD(a, ADD(W[m], KV(k)));                                                                  \
  __asm__("" : "+x"(a));                                                                         \
  a = ADD(a, _mm256_xor_si256(_mm256_or_si256(_mm256_xor_si256(d, ones), b), c));               \
  a = ADD(ROTL(a, s), b);

// Turns eight words from each of eight lanes into eight registers with one word of every lane:
// r[i] is lane i, out[j] is word j. The unpack instructions work inside each 128-bit half, so
// words 0-3 and 4-7 travel side by side until the last stage.
inline void Transpose8(__m256i r[8], __m256i* out) {
  // With lanes 0 and 1 as x and y, t0 becomes x0 y0 x1 y1 | x4 y4 x5 y5.
  __m256i t0 = _mm256_unpacklo_epi32(r[0], r[1]), t1 = _mm256_unpackhi_epi32(r[0], r[1]);
  __m256i t2 = _mm256_unpacklo_epi32(r[2], r[3]), t3 = _mm256_unpackhi_epi32(r[2], r[3]);
  __m256i t4 = _mm256_unpacklo_epi32(r[4], r[5]), t5 = _mm256_unpackhi_epi32(r[4], r[5]);
  __m256i t6 = _mm256_unpacklo_epi32(r[6], r[7]), t7 = _mm256_unpackhi_epi32(r[6], r[7]);
  // u0 now holds word 0 of lanes 0-3 in its low half and word 4 of the same lanes in its high
  // half; u4 holds the same for lanes 4-7.
  __m256i u0 = _mm256_unpacklo_epi64(t0, t2), u1 = _mm256_unpackhi_epi64(t0, t2);
  __m256i u2 = _mm256_unpacklo_epi64(t1, t3), u3 = _mm256_unpackhi_epi64(t1, t3);
  __m256i u4 = _mm256_unpacklo_epi64(t4, t6), u5 = _mm256_unpackhi_epi64(t4, t6);
  __m256i u6 = _mm256_unpacklo_epi64(t5, t7), u7 = _mm256_unpackhi_epi64(t5, t7);
  // 0x20 joins the two low halves, giving words 0-3; 0x31 below joins the high halves, giving
  // words 4-7.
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

void Md5Blocks8Avx2(Md5State* const states[], const uint8_t* const data[], size_t blocks) {
  // Row j holds state word j of all lanes. The 32-byte alignment is required by the aligned loads
  // and stores below, which may fault without it.
  alignas(32) uint32_t words[4][8];
  SplitStates(states, 8, &words[0][0]);
  const uint8_t* p[8];
  for (int i = 0; i < 8; ++i) p[i] = data[i];
  __m256i a = _mm256_load_si256(reinterpret_cast<const __m256i*>(words[0]));
  __m256i b = _mm256_load_si256(reinterpret_cast<const __m256i*>(words[1]));
  __m256i c = _mm256_load_si256(reinterpret_cast<const __m256i*>(words[2]));
  __m256i d = _mm256_load_si256(reinterpret_cast<const __m256i*>(words[3]));
  const __m256i ones = _mm256_set1_epi32(-1);
  for (; blocks; --blocks) {
    __m256i W[16];
    __m256i r[8];
    // A block is 64 bytes and a register 32, so the message is transposed in two halves: bytes
    // 0-31 give W[0..7], bytes 32-63 give W[8..15]. The input needs no alignment.
    for (int i = 0; i < 8; ++i) r[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p[i]));
    Transpose8(r, W);
    for (int i = 0; i < 8; ++i) r[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p[i] + 32));
    Transpose8(r, W + 8);
    for (int i = 0; i < 8; ++i) p[i] += 64;
    // MD5 adds the state from before the block to the result of the 64 steps, so it is kept here
    // while the steps overwrite a to d.
    const __m256i A = a, B = b, C = c, D = d;
    SORVEX_MD5_64_STEPS(STEP_F, STEP_G, STEP_H, STEP_I)
    a = ADD(a, A);
    b = ADD(b, B);
    c = ADD(c, C);
    d = ADD(d, D);
  }
  _mm256_store_si256(reinterpret_cast<__m256i*>(words[0]), a);
  _mm256_store_si256(reinterpret_cast<__m256i*>(words[1]), b);
  _mm256_store_si256(reinterpret_cast<__m256i*>(words[2]), c);
  _mm256_store_si256(reinterpret_cast<__m256i*>(words[3]), d);
  JoinStates(&words[0][0], 8, states);
}

}  // namespace sorvex::hasher::detail
