#pragma once
// The error a backend throws when a platform service fails in a way the core
// reports as a generic failure ("failed" with this description).

#include <stdexcept>
#include <string>

namespace handrel::platform {

class PlatformError : public std::runtime_error {
 public:
  explicit PlatformError(const std::string& description) : std::runtime_error(description) {}
};

}  // namespace handrel::platform
