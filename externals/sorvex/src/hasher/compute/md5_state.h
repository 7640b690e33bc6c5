// The MD5 chaining state (RFC 1321 initial values). Kept free of library
// headers: the SIMD kernel files include only this.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace sorvex::hasher {

struct Md5State {
  uint32_t a = 0x67452301, b = 0xefcdab89, c = 0x98badcfe, d = 0x10325476;
};

// A one-stream block function: processes `blocks` whole 64-byte blocks of
// `data` into `state` (md5.h, md5_lanes.h).
using Md5BlocksFunction = void (*)(Md5State& state, const uint8_t* data, size_t blocks);

}  // namespace sorvex::hasher
