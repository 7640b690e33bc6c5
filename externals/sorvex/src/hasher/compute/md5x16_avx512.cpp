// AVX-512 kernel: sixteen MD5 lanes in 512-bit registers, built on x86 only.
// This file alone is compiled with -mavx512f -mavx512bw -mavx512vl (see
// src/hasher/CMakeLists.txt) and uses only intrinsics and plain C, so that
// no inline library function is instantiated with these instructions; it
// runs only after the CPU check of md5_lanes_x86.cpp.
//
// Each round function is one vpternlogd and each rotation one vprold, so a
// step is six instructions for sixteen streams.
#include <immintrin.h>

#include "hasher/compute/md5_lanes.h"
#include "hasher/compute/md5_steps.h"

namespace sorvex::hasher::detail {

namespace {

constexpr int kLanes = 16;

#define ADD(x, y) _mm512_add_epi32((x), (y))
#define KV(k) _mm512_set1_epi32(static_cast<int>(k))

// a = b + rotl(a + f(b, c, d) + W[m] + K, s); the terms without b first.
// The empty asm statement keeps the compiler from reassociating the sum,
// which would put the message word's add back on the dependency chain.
#define STEP(fn, a, b, c, d, m, s, k)                \
  a = ADD(a, ADD(W[m], KV(k)));                      \
  __asm__("" : "+v"(a));                              \
  a = ADD(a, _mm512_ternarylogic_epi32(b, c, d, fn)); \
  a = ADD(_mm512_rol_epi32(a, s), b);
#define STEP_F(a, b, c, d, m, s, k) STEP(SORVEX_MD5_TERNLOG_F, a, b, c, d, m, s, k)
#define STEP_G(a, b, c, d, m, s, k) STEP(SORVEX_MD5_TERNLOG_G, a, b, c, d, m, s, k)
#define STEP_H(a, b, c, d, m, s, k) STEP(SORVEX_MD5_TERNLOG_H, a, b, c, d, m, s, k)
#define STEP_I(a, b, c, d, m, s, k) STEP(SORVEX_MD5_TERNLOG_I, a, b, c, d, m, s, k)

// Transposes a 16 x 16 matrix of 32-bit words: r[i] holds the 64 bytes of
// lane i; out[j] receives word j of every lane. First a 4 x 4 transpose
// inside each 128-bit chunk of four rows at a time, then a 4 x 4 transpose
// of the chunks across those groups.
inline void Transpose16(const __m512i r[kLanes], __m512i out[kLanes]) {
  __m512i u[kLanes];  // u[4 * g + k], chunk c: word 4c + k of lanes 4g .. 4g + 3
  for (int g = 0; g < 4; ++g) {
    const __m512i* row = r + 4 * g;
    __m512i t0 = _mm512_unpacklo_epi32(row[0], row[1]), t1 = _mm512_unpackhi_epi32(row[0], row[1]);
    __m512i t2 = _mm512_unpacklo_epi32(row[2], row[3]), t3 = _mm512_unpackhi_epi32(row[2], row[3]);
    u[4 * g + 0] = _mm512_unpacklo_epi64(t0, t2);
    u[4 * g + 1] = _mm512_unpackhi_epi64(t0, t2);
    u[4 * g + 2] = _mm512_unpacklo_epi64(t1, t3);
    u[4 * g + 3] = _mm512_unpackhi_epi64(t1, t3);
  }
  for (int k = 0; k < 4; ++k) {
    // v0 = [g0.c0, g0.c1, g1.c0, g1.c1], v1 = [g0.c2, g0.c3, g1.c2, g1.c3], v2/v3 the same for g2, g3.
    __m512i v0 = _mm512_shuffle_i32x4(u[k], u[4 + k], 0x44), v1 = _mm512_shuffle_i32x4(u[k], u[4 + k], 0xEE);
    __m512i v2 = _mm512_shuffle_i32x4(u[8 + k], u[12 + k], 0x44), v3 = _mm512_shuffle_i32x4(u[8 + k], u[12 + k], 0xEE);
    out[k] = _mm512_shuffle_i32x4(v0, v2, 0x88);       // chunk 0 of each group: word k
    out[4 + k] = _mm512_shuffle_i32x4(v0, v2, 0xDD);   // chunk 1: word 4 + k
    out[8 + k] = _mm512_shuffle_i32x4(v1, v3, 0x88);   // chunk 2: word 8 + k
    out[12 + k] = _mm512_shuffle_i32x4(v1, v3, 0xDD);  // chunk 3: word 12 + k
  }
}

}  // namespace

void Md5Blocks16Avx512(Md5State* const states[], const uint8_t* const data[], size_t blocks) {
  alignas(64) uint32_t words[4][kLanes];
  SplitStates(states, kLanes, &words[0][0]);
  const uint8_t* p[kLanes];
  for (int i = 0; i < kLanes; ++i) p[i] = data[i];
  __m512i a = _mm512_load_si512(words[0]);
  __m512i b = _mm512_load_si512(words[1]);
  __m512i c = _mm512_load_si512(words[2]);
  __m512i d = _mm512_load_si512(words[3]);
  for (; blocks; --blocks) {
    __m512i r[kLanes];
    __m512i W[kLanes];
    for (int i = 0; i < kLanes; ++i) {
      r[i] = _mm512_loadu_si512(p[i]);
      p[i] += 64;
    }
    Transpose16(r, W);
    const __m512i A = a, B = b, C = c, D = d;
    SORVEX_MD5_64_STEPS(STEP_F, STEP_G, STEP_H, STEP_I)
    a = ADD(a, A);
    b = ADD(b, B);
    c = ADD(c, C);
    d = ADD(d, D);
  }
  _mm512_store_si512(words[0], a);
  _mm512_store_si512(words[1], b);
  _mm512_store_si512(words[2], c);
  _mm512_store_si512(words[3], d);
  JoinStates(&words[0][0], kLanes, states);
}

}  // namespace sorvex::hasher::detail
