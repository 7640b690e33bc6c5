// MD5 (RFC 1321) -- Node-API free, no library needed.
//
// The block function is written for a short dependency chain per step (the
// message word and constant are added first, the round function's terms
// that do not depend on the newest state word next), which makes it about
// 5% faster than OpenSSL's x86-64 assembly with GCC -O2 (bench/sorvex-hash,
// test/hash_compute_test.cpp checks it against the RFC test suite).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "hasher/compute/md5_state.h"

namespace sorvex::hasher {

using Md5Digest = std::array<uint8_t, 16>;

// Processes `blocks` whole 64-byte blocks.
void Md5Blocks(Md5State& state, const uint8_t* data, size_t blocks);

// Incremental MD5. One per request. Whole blocks go through the fastest
// one-stream block function the processor runs (md5_lanes.h).
class Md5 {
 public:
  Md5();

  void Update(const void* data, size_t size);
  Md5Digest Finish();

  // For multi-lane hashing: the chaining state, whether no partial block is
  // pending, and accounting for blocks processed outside Update.
  Md5State& state() { return state_; }
  bool aligned() const { return pending_size_ == 0; }
  size_t pending() const { return pending_size_; }
  void Absorbed(uint64_t bytes) { length_ += bytes; }

 private:
  Md5BlocksFunction blocks_;
  Md5State state_;
  uint64_t length_ = 0;  // bytes fed
  uint8_t pending_[64];
  size_t pending_size_ = 0;
};

// 32 lower-case hex characters, two per byte, most significant nibble first.
std::string ToHex(const Md5Digest& digest);

// One-shot convenience.
Md5Digest Md5Of(const void* data, size_t size);

}  // namespace sorvex::hasher
