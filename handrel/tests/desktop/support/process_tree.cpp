/*
 * Finds and ends processes by reading /proc, keeping no state between calls. readStat parses one
 * process, parents() gathers such reads into a snapshot from pid to parent, and descendantsOf
 * climbs that snapshot from each process towards the root. endProcessTree must list the tree
 * before it sends a signal: once the root has gone, its orphans get another parent and can't be
 * traced to it.
 */
#include "process_tree.h"

#include <dirent.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "wait_until.h"

namespace handrel::testing {
namespace {

// The fields of /proc/PID/stat after the command name (which may hold
// spaces and parentheses): state, then the parent's pid.
struct ProcessStat {
  char state = '?';
  pid_t parent = 0;
};

bool readStat(pid_t pid, ProcessStat& stat) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(file, line)) return false;
  // The last ')' ends the name: "7 (a) b) S 1" leaves " S 1", so state 'S' and parent 1.
  auto end = line.rfind(')');
  if (end == std::string::npos) return false;
  std::istringstream rest(line.substr(end + 1));
  return static_cast<bool>(rest >> stat.state >> stat.parent);
}

// Every live process with its parent.
std::map<pid_t, pid_t> parents() {
  std::map<pid_t, pid_t> result;
  DIR* proc = opendir("/proc");
  if (!proc) return result;
  while (dirent* entry = readdir(proc)) {
    char* end = nullptr;
    long pid = std::strtol(entry->d_name, &end, 10);
    ProcessStat stat;
    // The check on *end rejects entries such as "self"; a process that ends before its stat is
    // read is left out.
    if (*end == '\0' && pid > 0 && readStat(static_cast<pid_t>(pid), stat) && stat.state != 'Z')
      result[static_cast<pid_t>(pid)] = stat.parent;
  }
  closedir(proc);
  return result;
}

}  // namespace

std::vector<pid_t> descendantsOf(pid_t root) {
  auto parentOf = parents();
  std::vector<pid_t> found;
  for (const auto& [pid, parent] : parentOf) {
    // With 30 under 20 and 20 under 10, descendantsOf(10) climbs from 30 to 20 to 10 and keeps 30.
    for (pid_t up = parent; up > 1;) {
      if (up == root) {
        found.push_back(pid);
        break;
      }
      auto next = parentOf.find(up);
      if (next == parentOf.end() || next->second == up) break;
      up = next->second;
    }
  }
  return found;
}

std::vector<pid_t> processesWithArgumentContaining(const std::string& text) {
  std::vector<pid_t> found;
  for (const auto& [pid, parent] : parents()) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline");
    for (std::string argument; std::getline(file, argument, '\0');) {
      if (argument.find(text) != std::string::npos) {
        found.push_back(pid);
        break;
      }
    }
  }
  return found;
}

bool processAlive(pid_t pid) {
  ProcessStat stat;
  return pid > 0 && readStat(pid, stat) && stat.state != 'Z';
}

bool endProcessTree(pid_t root, double graceSeconds) {
  if (!processAlive(root)) return true;
  std::vector<pid_t> tree = descendantsOf(root);
  tree.push_back(root);
  auto allGone = [&] {
    for (pid_t pid : tree)
      if (processAlive(pid)) return false;
    return true;
  };
  kill(root, SIGTERM);
  if (waitUntil(allGone, graceSeconds, std::chrono::milliseconds(50))) return true;
  // The loop walks a copy because push_back may reallocate `tree`. allGone refers to `tree`
  // itself, so the last wait covers the additions too.
  for (pid_t pid : std::vector<pid_t>(tree)) {
    if (!processAlive(pid)) continue;
    for (pid_t later : descendantsOf(pid)) tree.push_back(later);
  }
  for (pid_t pid : tree)
    if (processAlive(pid)) kill(pid, SIGKILL);
  return waitUntil(allGone, 5, std::chrono::milliseconds(50));
}

}  // namespace handrel::testing
