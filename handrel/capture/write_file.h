#pragma once
// Writing a file whole.

#include <cstdint>
#include <string>
#include <vector>

namespace handrel {

// Writes `bytes` to the file at `path` (relative paths resolve against the
// working directory), creating it or replacing its contents. Throws
// platform::PlatformError with the system's description when the file
// cannot be opened, written or closed (an empty path, a missing folder, no
// permission, a full disk).
void writeFile(const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace handrel
