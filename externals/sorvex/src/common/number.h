// JS numbers used as unsigned 64-bit sizes and counts.
#pragma once

#include <cmath>
#include <cstdint>

namespace sorvex {

// double -> unsigned 64-bit: the fraction is dropped, negative values and
// NaN become 0, values beyond the 64-bit range saturate.
inline uint64_t ToU64(double value) {
  if (std::isnan(value) || value <= 0) return 0;
  if (value >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<uint64_t>(value);
}

}  // namespace sorvex
