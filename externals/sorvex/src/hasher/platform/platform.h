// The few operating-system differences of the hasher core, one file per
// system (platform_linux.cpp, platform_mac.cpp), chosen by the build.
#pragma once

#include <sys/stat.h>

#include <string>

namespace sorvex::hasher::platform {

// Modification time of `st` in milliseconds since the epoch:
// seconds * 1000 + nanoseconds / 10^6.
double MtimeMs(const struct stat& st);

// Names the calling thread (at most 15 bytes are kept on Linux).
void SetCurrentThreadName(const std::string& name);

}  // namespace sorvex::hasher::platform
