// The lane kernels where no SIMD kernel is built: only the scalar one, so
// the pool workers hash one request at a time; streams use the portable
// block function.
#include "hasher/compute/md5_lanes.h"

#include "hasher/compute/md5.h"

namespace sorvex::hasher {

Md5BlocksFunction FindMd5Stream(Md5Stream kind) { return kind == Md5Stream::kPortable ? &Md5Blocks : nullptr; }

Md5BlocksFunction FastestMd5Blocks() { return &Md5Blocks; }

const Md5LaneKernel* FindMd5Kernel(Md5Kernel kind) {
  return kind == Md5Kernel::kScalar ? &detail::kScalarKernel : nullptr;
}

const Md5LaneKernel& BestMd5Kernel() { return detail::kScalarKernel; }

}  // namespace sorvex::hasher
