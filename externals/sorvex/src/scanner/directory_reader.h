// Reads one directory task: lists its directory stream, asks the path
// filter about every entry, takes the status of the files it keeps and
// opens the subdirectories it enters as child tasks. Writes the walker's
// "[scan_mac]" debug lines.
//
// Descriptor-relative throughout: subdirectories are opened and files
// examined relative to the task's descriptor, by their names as stored, and
// a symbolic link met in the stream is never followed (O_NOFOLLOW also
// covers a link that replaced a directory after its entry was read). No
// descriptor leaks into programs started meanwhile (O_CLOEXEC).
//
// The entry's type field decides its kind, so only kept files and entries
// of unknown type cost a status call. A directory that can be listed but
// not searched fails as a whole, as one that cannot be opened; the names
// looked up in it answer that question for free, so it costs a call of its
// own only where none was looked up (or with debug lines on, where the
// failure line must come first).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/directory_stream.h"
#include "scanner/directory_task.h"
#include "scanner/path_filter.h"

namespace sorvex::scanner {

// One reader per thread: it keeps a path buffer, a stream buffer and a
// scratch list of entries between calls, and uses the filter it was given
// (a filter is used by one thread at a time).
class DirectoryReader {
 public:
  // `root` is the walk's root as the host passed it: the root task's name
  // in debug lines and errors.
  DirectoryReader(const std::string& root, PathFilter& filter) : root_(root), filter_(filter) {}

  // Reads `task` to its end, filling its entries (stored at their exact
  // size), errors and children, and closes its descriptor; marking it read
  // is the caller's. Problems become errors of the task; nothing is thrown
  // but allocation failure.
  void Read(DirectoryTask& task);

  // Moves tasks that were handed on from `recycled` (up to a handful) to
  // stand for the subdirectories this reader opens next, so that their
  // storage is reused instead of allocated again.
  void TakeSpares(std::vector<std::unique_ptr<DirectoryTask>>& recycled);

 private:
  std::unique_ptr<DirectoryTask> NewTask(int fd, std::string_view prefix);
  void HandleEntry(DirectoryTask& task, std::string_view name, unsigned char type);
  // After a name in the directory failed to be looked up with `error`:
  // true when the reason is that the directory cannot be searched (noted
  // in unsearchable_).
  bool Unsearchable(int error);
  void FailDirectory(DirectoryTask& task, const std::string& display_name, int error);

  const std::string& root_;
  PathFilter& filter_;
  std::string path_;
  DirectoryStream stream_;
  ScanEntries scratch_;
  std::vector<std::unique_ptr<DirectoryTask>> children_;
  std::vector<std::unique_ptr<DirectoryTask>> spares_;
  bool prefix_ascii_ = true;  // the current directory's prefix is ASCII
  bool searched_ = false;     // a lookup in the current directory succeeded
  int unsearchable_ = 0;      // the error of searching it, once known to fail
};

}  // namespace sorvex::scanner
