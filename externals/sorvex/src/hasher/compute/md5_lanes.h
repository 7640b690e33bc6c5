// Multi-lane MD5: several independent MD5 streams advanced together in the
// lanes of SIMD registers (multi-buffer hashing) -- Node-API free.
//
// MD5 itself is a serial chain (about 4.5 cycles per byte with general
// registers, 4 with AVX-512's three-input logic), but different files can
// be hashed at once: one step of all lanes costs little more than one step
// of one stream. The kernels this build holds are listed by Md5Kernel;
// which of them the processor can run is asked once, at run time (CPUID),
// so the same binary runs everywhere.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "hasher/compute/md5_state.h"

namespace sorvex::hasher {

// One-stream block functions (Md5BlocksFunction, md5_state.h): the
// portable Md5Blocks (md5.h), and on x86 with AVX-512 a vector version
// whose steps have a shorter dependency chain (about 12% faster). Md5
// (md5.h) uses the fastest the processor runs.
enum class Md5Stream { kPortable, kAvx512 };

// The function `kind`, or nullptr when this build or this processor lacks it.
Md5BlocksFunction FindMd5Stream(Md5Stream kind);

// The fastest one-stream function, chosen on the first call: the portable
// one when SORVEX_MD5_KERNEL names "scalar" (see BestMd5Kernel).
Md5BlocksFunction FastestMd5Blocks();

// The most lanes any kernel has.
constexpr size_t kMd5MaxLanes = 16;

// Processes `blocks` whole 64-byte blocks for each lane of a kernel:
// lane i reads data[i] .. data[i] + 64 * blocks and updates *states[i].
// Both arrays hold exactly the kernel's lane count. Lanes may share a
// state/data pointer only if their results are ignored.
using Md5LanesFunction = void (*)(Md5State* const states[], const uint8_t* const data[], size_t blocks);

enum class Md5Kernel {
  kScalar,     // one stream, the portable block function
  kAvx2x8,     // eight lanes in 256-bit registers (x86 with AVX2)
  kAvx512x16,  // sixteen lanes in 512-bit registers (x86 with AVX-512 F, BW, VL)
};

struct Md5LaneKernel {
  Md5Kernel kind;
  const char* name;
  size_t lanes;
  Md5LanesFunction blocks;
};

// The kernel `kind`, or nullptr when this build or this processor lacks it.
// The scalar kernel is always there.
const Md5LaneKernel* FindMd5Kernel(Md5Kernel kind);

// The widest kernel this processor runs, chosen on the first call. The
// environment variable SORVEX_MD5_KERNEL, read then, can name a narrower
// one ("scalar", "avx2x8", "avx512x16") to compare kernels in benchmarks;
// a name the processor cannot run is ignored.
const Md5LaneKernel& BestMd5Kernel();

namespace detail {
// The SIMD kernels (x86 builds only), each in a file of its own compiled for
// its instruction set; called only after the CPU check.
void Md5Blocks8Avx2(Md5State* const states[], const uint8_t* const data[], size_t blocks);
void Md5Blocks16Avx512(Md5State* const states[], const uint8_t* const data[], size_t blocks);
void Md5Blocks1Avx512(Md5State& state, const uint8_t* data, size_t blocks);
// The chaining words of `lanes` states as four arrays of `lanes` words
// (a, then b, c, d) in `words`, and back: what the SIMD kernels load into
// and store from their registers. In md5_lanes.cpp, built for the baseline
// instruction set.
void SplitStates(Md5State* const states[], size_t lanes, uint32_t* words);
void JoinStates(const uint32_t* words, size_t lanes, Md5State* const states[]);
// The one-stream kernel over Md5Blocks (md5_lanes.cpp), in every build.
extern const Md5LaneKernel kScalarKernel;
}  // namespace detail

}  // namespace sorvex::hasher
