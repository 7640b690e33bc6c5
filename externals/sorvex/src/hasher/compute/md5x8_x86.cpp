// Md5Blocks8 on x86: the AVX2 kernel when the CPU has AVX2, else eight
// scalar streams.
#include "hasher/compute/md5.h"
#include "hasher/compute/md5x8.h"

namespace sorvex::hasher {

bool Md5x8Available() {
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
}

void Md5Blocks8(Md5State* const states[kMd5Lanes], const uint8_t* const data[kMd5Lanes], size_t blocks) {
  if (Md5x8Available()) {
    detail::Md5Blocks8Avx2(states, data, blocks);
    return;
  }
  for (size_t i = 0; i < kMd5Lanes; ++i) Md5Blocks(*states[i], data[i], blocks);
}

}  // namespace sorvex::hasher
