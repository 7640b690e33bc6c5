#pragma once
// What /proc says about a process.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace handrel::linux_desktop {

// The file name of the process's executable (its command name when the
// executable cannot be read); absent when the process is gone.
std::optional<std::string> executableName(int32_t pid);
// The path of the process's executable; absent when it cannot be read.
std::optional<std::string> executablePath(int32_t pid);
// The process's command line as /proc shows it (the arguments it was started
// with, unless the process rewrote them); absent when it cannot be read.
std::optional<std::vector<std::string>> commandLine(int32_t pid);
// Whether the process exists and has not ended (a zombie has ended).
bool processRunning(int32_t pid);

}  // namespace handrel::linux_desktop
