// A directory task: a directory opened but not read yet (its descriptor and
// the prefix put in front of the names found in it: "" for the root,
// "docs/" below), and, once read, what reading it produced.
//
// A walk is a tree of tasks: reading a task opens the subdirectories it
// enters as its children. Each task only fills its own lists, so tasks can
// be read by several threads in any order; the walk's result is assembled
// afterwards by visiting the tasks in stack order (see walker.h).
#pragma once

#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "scanner/scan_types.h"

namespace sorvex::scanner {

struct DirectoryTask {
  DirectoryTask(int fd, std::string prefix) : fd(fd), prefix(std::move(prefix)) {}
  ~DirectoryTask() { CloseDescriptor(); }
  DirectoryTask(const DirectoryTask&) = delete;
  DirectoryTask& operator=(const DirectoryTask&) = delete;

  void CloseDescriptor() {
    if (fd >= 0) close(fd);
    fd = -1;
  }

  // Makes a task that was read and handed on stand for another directory,
  // keeping the storage of its lists.
  void Reuse(int new_fd, std::string_view new_prefix) {
    fd = new_fd;
    prefix.assign(new_prefix);
    entries.clear();
    errors.clear();
    children.clear();
    read.store(false, std::memory_order_relaxed);
  }

  // Bytes of storage the task holds, used or not: what it keeps when
  // reused.
  size_t StorageBytes() const {
    return prefix.capacity() + entries.storage_bytes() + errors.capacity() * sizeof(ScanError) +
           children.capacity() * sizeof(children[0]);
  }

  int fd;  // open until the task has been read (or is dropped unread)
  std::string prefix;
  ScanEntries entries;
  std::vector<ScanError> errors;
  std::vector<std::unique_ptr<DirectoryTask>> children;  // in the order they were opened
  // Set last of all, when the lists above are complete and the children
  // wait to be read; the reading thread touches the task no more after
  // that.
  std::atomic<bool> read{false};
};

}  // namespace sorvex::scanner
