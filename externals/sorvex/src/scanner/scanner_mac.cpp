#include "scanner/scanner_mac.h"

#include <fcntl.h>

#include <cerrno>
#include <list>
#include <memory>
#include <optional>

#include "lib/debug/debug.h"
#include "lib/unicode/unicode.h"
#include "scanner/directory_task.h"
#include "scanner/os_error.h"
#include "scanner/scope.h"
#include "scanner/task_runner.h"

namespace sorvex::scanner {

namespace {

// The root may be a symbolic link; nothing below it is followed.
constexpr int kRootFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

int OpenRoot(const std::string& root, ScanResult& result) {
  const bool has_nul = root.find('\0') != std::string::npos;
  const int fd = has_nul ? -1 : openat(AT_FDCWD, root.c_str(), kRootFlags);
  if (fd >= 0) return fd;
  const int error = has_nul ? EINVAL : errno;
  debug::Log("scan_mac", [&] { return "openat base FAILED for " + debug::Quoted(root) + ": " + OsErrorText(error); });
  result.errors.push_back(ScanErrorFromErrno(error, unicode::ToValidUtf8(root)));
  return -1;
}

// Tasks in walk order: a task, then its children's tasks, the child opened
// last first -- the order of one thread reading from a stack.
template <class Visit>
void VisitInWalkOrder(std::vector<std::unique_ptr<DirectoryTask>>& initial, Visit visit) {
  std::vector<DirectoryTask*> stack;
  for (auto& task : initial) stack.push_back(task.get());
  while (!stack.empty()) {
    DirectoryTask& task = *stack.back();
    stack.pop_back();
    visit(task);
    for (auto& child : task.children) stack.push_back(child.get());
  }
}

// Moves what the tasks found into `result`, in walk order. The entries are
// copied out of the threads' blocks into room reserved up front.
void CollectInWalkOrder(std::vector<std::unique_ptr<DirectoryTask>>& initial, ScanResult& result) {
  size_t count = 0;
  size_t path_bytes = 0;
  VisitInWalkOrder(initial, [&](const DirectoryTask& task) {
    count += task.entry_count;
    if (task.entry_count > 0) path_bytes += task.entry_block->PathBytes(task.first_entry, task.entry_count);
  });
  result.entries.Reserve(count, path_bytes);
  VisitInWalkOrder(initial, [&](DirectoryTask& task) {
    if (task.entry_count > 0) result.entries.AppendRange(*task.entry_block, task.first_entry, task.entry_count);
    for (ScanError& error : task.errors) result.errors.push_back(std::move(error));
  });
}

}  // namespace

void Walk(const std::string& root, PathFilter& filter, const std::vector<std::string>& scope_folders,
          unsigned helpers, ScanResult& result) {
  const int root_fd = OpenRoot(root, result);
  if (root_fd < 0) return;
  std::vector<std::unique_ptr<DirectoryTask>> initial;
  std::unique_ptr<DirectoryTask> scoped_root;  // holds the root open while the scopes are read
  std::optional<ScopePlan> plan;
  if (!scope_folders.empty()) plan = PlanScopes(scope_folders);
  if (plan && !plan->whole_root) {
    scoped_root = std::make_unique<DirectoryTask>(root_fd, "");
    initial = OpenScopes(root_fd, *plan);
  } else {
    initial.push_back(std::make_unique<DirectoryTask>(root_fd, ""));
  }
  std::vector<DirectoryTask*> tasks;
  for (auto& task : initial) tasks.push_back(task.get());
  std::list<ScanEntries> blocks;
  RunTasks(tasks, root, filter, helpers, blocks);
  CollectInWalkOrder(initial, result);
}

}  // namespace sorvex::scanner
