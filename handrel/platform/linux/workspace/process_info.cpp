/*
 * Reads single facts about a process from its /proc entries, opening them afresh on each call.
 * Pids of zero or below are refused before any path is built, and a failed read gives an absent
 * value or false, never an exception of its own.
 */
#include "platform/linux/workspace/process_info.h"

#include <unistd.h>

#include <fstream>
#include <string>

namespace handrel::linux_desktop {
namespace {

std::string procPath(int32_t pid, const char* entry) { return "/proc/" + std::to_string(pid) + "/" + entry; }

}  // namespace

std::optional<std::string> executablePath(int32_t pid) {
  if (pid <= 0) return std::nullopt;
  char buffer[4096];
  // readlink adds no terminator, so the string is built from the returned length.
  ssize_t n = ::readlink(procPath(pid, "exe").c_str(), buffer, sizeof buffer - 1);
  if (n <= 0) return std::nullopt;
  std::string path(buffer, static_cast<size_t>(n));
  // A replaced executable reads as "PATH (deleted)".
  const std::string deleted = " (deleted)";
  // "/usr/bin/foo (deleted)" has 22 characters and is cut by 10 to "/usr/bin/foo".
  if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
    path.resize(path.size() - deleted.size());
  return path;
}

std::optional<std::string> executableName(int32_t pid) {
  if (auto path = executablePath(pid)) return path->substr(path->rfind('/') + 1);
  if (pid <= 0) return std::nullopt;
  std::ifstream comm(procPath(pid, "comm"));
  std::string name;
  if (!std::getline(comm, name)) return std::nullopt;
  return name;
}

std::optional<std::vector<std::string>> commandLine(int32_t pid) {
  if (pid <= 0) return std::nullopt;
  std::ifstream file(procPath(pid, "cmdline"), std::ios::binary);
  if (!file) return std::nullopt;
  std::vector<std::string> arguments;
  std::string argument;
  while (std::getline(file, argument, '\0')) arguments.push_back(argument);
  // A file that opens but is empty, as for a zombie, gives an empty list, not an absent one.
  return arguments;
}

bool processRunning(int32_t pid) {
  if (pid <= 0) return false;
  std::ifstream stat(procPath(pid, "stat"));
  std::string line;
  if (!std::getline(stat, line)) return false;
  // "pid (comm) S ...": the state follows the last closing parenthesis.
  size_t close = line.rfind(')');
  // In "42 (a) b) S 1" the last parenthesis is at index 8 and the state at 10; searching from the
  // front would stop inside the name.
  if (close == std::string::npos || close + 2 >= line.size()) return false;
  char state = line[close + 2];
  return state != 'Z' && state != 'X';
}

}  // namespace handrel::linux_desktop
