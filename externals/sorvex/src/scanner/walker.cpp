/*
 * Opens the root, chooses the directories to start from, and leaves the reading to RunTasks.
 * Without scopes, or when the plan widens to the whole root, the root itself is the one starting
 * task; otherwise the opened scope folders are. A root that does not open gives one error to the
 * sink and ends the walk.
 */
#include "scanner/walker.h"

#include <fcntl.h>

#include <cerrno>
#include <memory>
#include <optional>

#include "common/debug.h"
#include "common/unicode.h"
#include "scanner/directory_task.h"
#include "common/os_error.h"
#include "scanner/scope.h"
#include "scanner/task_runner.h"

namespace sorvex::scanner {

namespace {

// The root may be a symbolic link; nothing below it is followed.
constexpr int kRootFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

int OpenRoot(const std::string& root, ScanSink& sink) {
  const bool has_nul = root.find('\0') != std::string::npos;
  const int fd = has_nul ? -1 : openat(AT_FDCWD, root.c_str(), kRootFlags);
  if (fd >= 0) return fd;
  const int error = has_nul ? EINVAL : errno;
  debug::Log("scan_mac", [&] { return "openat base FAILED for " + debug::Quoted(root) + ": " + OsErrorText(error); });
  sink.AddError(ScanErrorFromErrno(error, unicode::ToValidUtf8(root)));
  return -1;
}

}  // namespace

void Walk(const std::string& root, PathFilter& filter, const std::vector<std::string>& scope_folders,
          unsigned helpers, ScanSink& sink) {
  const int root_fd = OpenRoot(root, sink);
  if (root_fd < 0) return;
  std::vector<std::unique_ptr<DirectoryTask>> initial;
  std::unique_ptr<DirectoryTask> scoped_root;  // holds the root open while the scopes are read
  std::optional<ScopePlan> plan;
  // PlanScopes must not get an empty list, so no plan at all stands for an unscoped walk.
  if (!scope_folders.empty()) plan = PlanScopes(scope_folders);
  if (plan && !plan->whole_root) {
    // This task is never handed to RunTasks, so files directly in the root are not listed unless a
    // scope covers them.
    scoped_root = std::make_unique<DirectoryTask>(root_fd, "");
    initial = OpenScopes(root_fd, *plan);
  } else {
    initial.push_back(std::make_unique<DirectoryTask>(root_fd, ""));
  }
  RunTasks(std::move(initial), root, filter, helpers, sink);
}

}  // namespace sorvex::scanner
