// Eight-lane MD5: eight independent MD5 streams advanced together in the
// lanes of one SIMD register (multi-buffer hashing) -- Node-API free.
//
// MD5 itself is a serial chain (about 4.5 cycles per byte whatever the
// CPU), but eight different files can be hashed at once: with AVX2 one
// step of all eight streams costs little more than one step of one.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "hasher/compute/md5_state.h"

namespace sorvex::hasher {

constexpr size_t kMd5Lanes = 8;

// True when this CPU and build can run Md5Blocks8.
bool Md5x8Available();

// Processes `blocks` whole 64-byte blocks for each of the eight lanes:
// lane i reads data[i] .. data[i] + 64 * blocks and updates *states[i].
// Lanes may share a state/data pointer only if their results are ignored.
void Md5Blocks8(Md5State* const states[kMd5Lanes], const uint8_t* const data[kMd5Lanes], size_t blocks);

namespace detail {
// The AVX2 kernel (md5x8_avx2.cpp, x86 builds only).
void Md5Blocks8Avx2(Md5State* const states[kMd5Lanes], const uint8_t* const data[kMd5Lanes], size_t blocks);
}  // namespace detail

}  // namespace sorvex::hasher
