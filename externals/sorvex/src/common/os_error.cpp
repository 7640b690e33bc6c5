#include "common/os_error.h"

#include <cstring>

namespace sorvex {

namespace {

// strerror_r comes in two shapes (returning int or char*); overloads pick
// the text out of either.
[[maybe_unused]] const char* DescriptionOf(int result, const char* buffer) {
  return result == 0 ? buffer : "Unknown error";
}
[[maybe_unused]] const char* DescriptionOf(const char* result, const char*) { return result; }

}  // namespace

std::string OsErrorText(int error_number) {
  char buffer[256] = {0};
  const char* description = DescriptionOf(strerror_r(error_number, buffer, sizeof buffer), buffer);
  return std::string(description) + " (os error " + std::to_string(error_number) + ")";
}

}  // namespace sorvex
