// Text of a system error number, as every sorvex message shows it.
#pragma once

#include <string>

namespace sorvex {

// The C library's description of `error_number` followed by
// " (os error N)", e.g. "No such file or directory (os error 2)".
std::string OsErrorText(int error_number);

}  // namespace sorvex
