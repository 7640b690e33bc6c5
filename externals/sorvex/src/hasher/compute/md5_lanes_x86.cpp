// The lane kernels of an x86 build: scalar, AVX2 (eight lanes) and AVX-512
// (sixteen lanes), and the one-stream functions (portable, AVX-512), each
// offered only when CPUID says the processor (and the operating system,
// which must save the wider registers) supports it.
#include "hasher/compute/md5_lanes.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "hasher/compute/md5.h"

namespace sorvex::hasher {

namespace {

constexpr Md5LaneKernel kAvx2{Md5Kernel::kAvx2x8, "avx2x8", 8, &detail::Md5Blocks8Avx2};
constexpr Md5LaneKernel kAvx512{Md5Kernel::kAvx512x16, "avx512x16", 16, &detail::Md5Blocks16Avx512};

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}

bool HasAvx512() {
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512vl");
  return has;
}

}  // namespace

Md5BlocksFunction FindMd5Stream(Md5Stream kind) {
  switch (kind) {
    case Md5Stream::kPortable: return &Md5Blocks;
    case Md5Stream::kAvx512: return HasAvx512() ? &detail::Md5Blocks1Avx512 : nullptr;
  }
  return nullptr;
}

Md5BlocksFunction FastestMd5Blocks() {
  static const Md5BlocksFunction fastest =
      HasAvx512() && BestMd5Kernel().kind != Md5Kernel::kScalar ? &detail::Md5Blocks1Avx512 : &Md5Blocks;
  return fastest;
}

const Md5LaneKernel* FindMd5Kernel(Md5Kernel kind) {
  switch (kind) {
    case Md5Kernel::kScalar: return &detail::kScalarKernel;
    case Md5Kernel::kAvx2x8: return HasAvx2() ? &kAvx2 : nullptr;
    case Md5Kernel::kAvx512x16: return HasAvx512() ? &kAvx512 : nullptr;
  }
  return nullptr;
}

const Md5LaneKernel& BestMd5Kernel() {
  static const Md5LaneKernel& best = []() -> const Md5LaneKernel& {
    if (const char* named = std::getenv("SORVEX_MD5_KERNEL")) {
      for (Md5Kernel kind : {Md5Kernel::kScalar, Md5Kernel::kAvx2x8, Md5Kernel::kAvx512x16}) {
        const Md5LaneKernel* kernel = FindMd5Kernel(kind);
        if (kernel && std::strcmp(kernel->name, named) == 0) return *kernel;
      }
    }
    return HasAvx512() ? kAvx512 : HasAvx2() ? kAvx2 : detail::kScalarKernel;
  }();
  return best;
}

}  // namespace sorvex::hasher
