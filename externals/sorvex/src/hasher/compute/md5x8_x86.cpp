#include "hasher/compute/md5x8.h"

#include "hasher/compute/md5.h"

namespace sorvex::hasher {

bool Md5x8Available() {
#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
  static const bool available = __builtin_cpu_supports("avx2");
  return available;
#else
  return false;
#endif
}

void Md5Blocks8(Md5State* const states[kMd5Lanes], const uint8_t* const data[kMd5Lanes], size_t blocks) {
#if defined(__x86_64__) || defined(__i386__)
  if (Md5x8Available()) {
    detail::Md5Blocks8Avx2(states, data, blocks);
    return;
  }
#endif
  for (size_t i = 0; i < kMd5Lanes; ++i) Md5Blocks(*states[i], data[i], blocks);
}

}  // namespace sorvex::hasher
