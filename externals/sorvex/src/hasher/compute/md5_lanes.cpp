// The one-stream lane kernel, present in every build.
#include "hasher/compute/md5.h"
#include "hasher/compute/md5_lanes.h"

namespace sorvex::hasher::detail {

namespace {

void ScalarBlocks(Md5State* const states[], const uint8_t* const data[], size_t blocks) {
  Md5Blocks(*states[0], data[0], blocks);
}

}  // namespace

const Md5LaneKernel kScalarKernel{Md5Kernel::kScalar, "scalar", 1, &ScalarBlocks};

}  // namespace sorvex::hasher::detail
