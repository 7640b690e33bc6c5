#pragma once
// Ending a program together with every process it started, by pid, for
// applications that are not this process's children (handrel's "launch"
// detaches them) and that start processes of their own (a web browser's
// content, GPU and utility processes).

#include <sys/types.h>

#include <string>
#include <vector>

namespace handrel::testing {

// The processes whose parent chain leads to `root` (read from /proc), not
// `root` itself; empty when it has none or has ended.
std::vector<pid_t> descendantsOf(pid_t root);

// The live processes one of whose arguments contains `text` (a folder made
// for one run, say), read from /proc/PID/cmdline.
std::vector<pid_t> processesWithArgumentContaining(const std::string& text);

// True while the process exists and is not a zombie.
bool processAlive(pid_t pid);

// Ends `root` and its descendants: notes the descendants, sends `root`
// SIGTERM (a browser then ends its own processes), waits up to
// `graceSeconds` for all of them to go, then sends SIGKILL to each one left
// (and to what they started since) and waits 5 s more. Returns true when
// every one is gone. A root that is not alive returns true at once.
bool endProcessTree(pid_t root, double graceSeconds = 10);

}  // namespace handrel::testing
