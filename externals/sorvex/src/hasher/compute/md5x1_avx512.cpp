// AVX-512 kernel for one stream: the state words in the low lane of 128-bit
// registers, built on x86 only and compiled with -mavx512f -mavx512vl (see
// src/hasher/CMakeLists.txt); it runs only after the CPU check of
// md5_lanes_x86.cpp.
//
// A step's chain is what makes MD5 slow: a = b + rotl(a + f(b, c, d) + ...),
// each step waiting for the last. With general registers the round
// function costs two dependent instructions for F and I; here every round
// function is one vpternlogd and the rotation one vprold, so the chain is
// four instructions in every round: about 4 cycles per byte instead of 4.5.
// The message word plus constant is added to `a` off the chain.
#include <immintrin.h>

#include <string.h>

#include "hasher/compute/md5_lanes.h"
#include "hasher/compute/md5_steps.h"

namespace sorvex::hasher::detail {

namespace {

// The empty asm statement keeps the compiler from reassociating the sum,
// which would put the message word's add back on the chain.
#define STEP(fn, a, b, c, d, m, s, k)                                     \
  a = _mm_add_epi32(a, _mm_cvtsi32_si128(static_cast<int>(M[m] + (k)))); \
  __asm__("" : "+v"(a));                                                  \
  a = _mm_add_epi32(a, _mm_ternarylogic_epi32(b, c, d, fn));              \
  a = _mm_add_epi32(_mm_rol_epi32(a, s), b);
#define STEP_F(a, b, c, d, m, s, k) STEP(SORVEX_MD5_TERNLOG_F, a, b, c, d, m, s, k)
#define STEP_G(a, b, c, d, m, s, k) STEP(SORVEX_MD5_TERNLOG_G, a, b, c, d, m, s, k)
#define STEP_H(a, b, c, d, m, s, k) STEP(SORVEX_MD5_TERNLOG_H, a, b, c, d, m, s, k)
#define STEP_I(a, b, c, d, m, s, k) STEP(SORVEX_MD5_TERNLOG_I, a, b, c, d, m, s, k)

}  // namespace

void Md5Blocks1Avx512(Md5State& state, const uint8_t* p, size_t blocks) {
  __m128i a = _mm_cvtsi32_si128(static_cast<int>(state.a));
  __m128i b = _mm_cvtsi32_si128(static_cast<int>(state.b));
  __m128i c = _mm_cvtsi32_si128(static_cast<int>(state.c));
  __m128i d = _mm_cvtsi32_si128(static_cast<int>(state.d));
  for (; blocks; --blocks, p += 64) {
    // The chain leaves the load ports idle: fetch a few lines ahead.
    _mm_prefetch(reinterpret_cast<const char*>(p) + 1024, _MM_HINT_T0);
    uint32_t M[16];
    memcpy(M, p, sizeof M);  // x86 is little-endian, as MD5's words are
    const __m128i A = a, B = b, C = c, D = d;
    SORVEX_MD5_64_STEPS(STEP_F, STEP_G, STEP_H, STEP_I)
    a = _mm_add_epi32(a, A);
    b = _mm_add_epi32(b, B);
    c = _mm_add_epi32(c, C);
    d = _mm_add_epi32(d, D);
  }
  state.a = static_cast<uint32_t>(_mm_cvtsi128_si32(a));
  state.b = static_cast<uint32_t>(_mm_cvtsi128_si32(b));
  state.c = static_cast<uint32_t>(_mm_cvtsi128_si32(c));
  state.d = static_cast<uint32_t>(_mm_cvtsi128_si32(d));
}

#undef STEP
#undef STEP_F
#undef STEP_G
#undef STEP_H
#undef STEP_I

}  // namespace sorvex::hasher::detail
