// MD5 (RFC 1321) over OpenSSL's libcrypto -- Node-API free.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace sorvex::hasher {

using Md5Digest = std::array<uint8_t, 16>;

// Incremental MD5. Not copyable; one per request.
class Md5 {
 public:
  Md5();
  ~Md5();
  Md5(const Md5&) = delete;
  Md5& operator=(const Md5&) = delete;

  void Update(const void* data, size_t size);
  Md5Digest Finish();

 private:
  struct State;
  alignas(16) unsigned char storage_[128];
};

// 32 lower-case hex characters, two per byte, most significant nibble first.
std::string ToHex(const Md5Digest& digest);

// One-shot convenience for tests.
Md5Digest Md5Of(const void* data, size_t size);

}  // namespace sorvex::hasher
