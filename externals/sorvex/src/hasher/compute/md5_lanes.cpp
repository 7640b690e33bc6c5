// The one-stream lane kernel, present in every build, and the state
// shuffling the SIMD kernels share.
#include "hasher/compute/md5.h"
#include "hasher/compute/md5_lanes.h"

namespace sorvex::hasher::detail {

namespace {

void ScalarBlocks(Md5State* const states[], const uint8_t* const data[], size_t blocks) {
  Md5Blocks(*states[0], data[0], blocks);
}

}  // namespace

const Md5LaneKernel kScalarKernel{Md5Kernel::kScalar, "scalar", 1, &ScalarBlocks};

void SplitStates(Md5State* const states[], size_t lanes, uint32_t* words) {
  for (size_t i = 0; i < lanes; ++i) {
    words[i] = states[i]->a;
    words[lanes + i] = states[i]->b;
    words[2 * lanes + i] = states[i]->c;
    words[3 * lanes + i] = states[i]->d;
  }
}

void JoinStates(const uint32_t* words, size_t lanes, Md5State* const states[]) {
  for (size_t i = 0; i < lanes; ++i) {
    states[i]->a = words[i];
    states[i]->b = words[lanes + i];
    states[i]->c = words[2 * lanes + i];
    states[i]->d = words[3 * lanes + i];
  }
}

}  // namespace sorvex::hasher::detail
