// The lane kernels where no SIMD kernel is built: only the scalar one, so
// the pool workers hash one request at a time.
#include "hasher/compute/md5_lanes.h"

namespace sorvex::hasher {

const Md5LaneKernel* FindMd5Kernel(Md5Kernel kind) {
  return kind == Md5Kernel::kScalar ? &detail::kScalarKernel : nullptr;
}

const Md5LaneKernel& BestMd5Kernel() { return detail::kScalarKernel; }

}  // namespace sorvex::hasher
