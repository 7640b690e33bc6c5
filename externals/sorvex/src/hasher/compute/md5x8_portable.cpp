// Md5Blocks8 where no SIMD kernel is built: eight scalar streams, and the
// pool workers hash one request at a time (Md5x8Available is false).
#include "hasher/compute/md5.h"
#include "hasher/compute/md5x8.h"

namespace sorvex::hasher {

bool Md5x8Available() { return false; }

void Md5Blocks8(Md5State* const states[kMd5Lanes], const uint8_t* const data[kMd5Lanes], size_t blocks) {
  for (size_t i = 0; i < kMd5Lanes; ++i) Md5Blocks(*states[i], data[i], blocks);
}

}  // namespace sorvex::hasher
