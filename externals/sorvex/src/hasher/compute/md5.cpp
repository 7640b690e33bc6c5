#include "hasher/compute/md5.h"

#include <new>

// The low-level MD5 functions are deprecated in OpenSSL 3 in favour of EVP,
// but they are the same assembly core without the EVP dispatch and without a
// heap-allocated context per request (measured: see bench/sorvex-hash).
#define OPENSSL_SUPPRESS_DEPRECATED 1
#include <openssl/md5.h>

namespace sorvex::hasher {

struct Md5::State {
  MD5_CTX ctx;
};
static_assert(sizeof(MD5_CTX) <= 128, "MD5_CTX does not fit the inline storage");

Md5::Md5() {
  auto* state = new (storage_) State;
  MD5_Init(&state->ctx);
}

Md5::~Md5() { reinterpret_cast<State*>(storage_)->~State(); }

void Md5::Update(const void* data, size_t size) {
  if (size) MD5_Update(&reinterpret_cast<State*>(storage_)->ctx, data, size);
}

Md5Digest Md5::Finish() {
  Md5Digest digest{};
  MD5_Final(digest.data(), &reinterpret_cast<State*>(storage_)->ctx);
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
