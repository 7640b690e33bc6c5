/*
 * Turns one open directory into lists of kept files, child tasks and errors. Read drives the
 * stream and passes its entries to HandleEntry, which gathers files and children in the reader's
 * own buffers; Read hands them to the task once the stream is done. Two members steer the error
 * handling: searched_ records that a lookup is known to work, unsearchable_ that the directory
 * refuses lookups. The latter stops the loop and replaces whatever was gathered with one directory
 * error.
 */
#include "scanner/directory_reader.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iterator>
#include <string_view>

#include "common/debug.h"
#include "common/unicode.h"
#include "common/os_error.h"

namespace sorvex::scanner {

namespace {

constexpr std::string_view kArea = "scan_mac";

// O_DIRECTORY makes the open fail if the name was replaced by something else after it was listed,
// for example a FIFO.
constexpr int kChildFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// The name as it may appear in a reported path: invalid UTF-8 replaced.
// Returns whether the name is ASCII.
bool AppendReportedName(std::string& path, std::string_view name) {
  if (unicode::IsAscii(name)) {
    path += name;
    return true;
  }
  path += unicode::ToValidUtf8(name);
  return false;
}

double MtimeMs(const struct stat& st) {
  // For example, 2 s and 500000 ns give 2000.5.
  return static_cast<double>(st.st_mtim.tv_sec) * 1000.0 + static_cast<double>(st.st_mtim.tv_nsec) / 1000000.0;
}

enum class EntryKind { kDirectory, kSymlink, kFile, kUnknown };

EntryKind KindOfType(unsigned char type) {
  switch (type) {
    case DT_DIR: return EntryKind::kDirectory;
    case DT_LNK: return EntryKind::kSymlink;
    // Pipes, devices and sockets count as files, so the filter decides whether they are listed.
    case DT_REG:
    case DT_FIFO:
    case DT_CHR:
    case DT_BLK:
    case DT_SOCK:
      return EntryKind::kFile;
    default:
      return EntryKind::kUnknown;
  }
}

EntryKind KindOfMode(mode_t mode) {
  if (S_ISLNK(mode)) return EntryKind::kSymlink;
  if (S_ISDIR(mode)) return EntryKind::kDirectory;
  return EntryKind::kFile;
}

}  // namespace

void DirectoryReader::Read(DirectoryTask& task) {
  const std::string& display_name = task.prefix.empty() ? root_ : task.prefix;
  const bool test_search_first = debug::Enabled();
  int open_error = stream_.Open(task.fd);
  if (open_error == 0 && test_search_first) open_error = stream_.SearchError();
  if (open_error != 0) {
    FailDirectory(task, display_name, open_error);
    return;
  }
  debug::Log(kArea, [&] { return "scanning dir: " + debug::Quoted(display_name); });
  scratch_.clear();
  children_.clear();
  path_.assign(task.prefix);
  // HandleEntry combines this with the result for the entry's own name, so the prefix is examined
  // once per directory.
  prefix_ascii_ = unicode::IsAscii(task.prefix);
  // When the search test has already passed, Unsearchable returns false at once and no second test
  // is made.
  searched_ = test_search_first;
  unsearchable_ = 0;
  DirectoryStream::Entry entry;
  int read_error = 0;
  while (unsearchable_ == 0 && stream_.Next(entry, read_error)) HandleEntry(task, entry.name, entry.type);
  // Reached when no lookup settled the question, as in an empty directory or one whose entries
  // were all skipped links or filtered out.
  if (!searched_ && unsearchable_ == 0) unsearchable_ = stream_.SearchError();
  if (unsearchable_ != 0) {
    // Nothing was looked up before the first failure, so nothing was
    // found or opened yet.
    task.errors.clear();
    children_.clear();
    FailDirectory(task, display_name, unsearchable_);
    return;
  }
  // A listing that broke off keeps the entries and children found so far.
  if (read_error != 0) task.errors.push_back(ScanErrorFromErrno(read_error, task.prefix));
  stream_.Close();
  task.CloseDescriptor();
  // Both lists at their exact size: the task may wait a while to be
  // handed on.
  task.entries = scratch_;
  // The moved-from pointers are null; clearing them keeps the storage of children_ for the next
  // directory.
  task.children.assign(std::make_move_iterator(children_.begin()), std::make_move_iterator(children_.end()));
  children_.clear();
}

void DirectoryReader::FailDirectory(DirectoryTask& task, const std::string& display_name, int error) {
  debug::Log(kArea, [&] {
    return "Dir::read_from FAILED for " + debug::Quoted(display_name) + ": " + OsErrorText(error);
  });
  task.errors.push_back(ScanErrorFromErrno(error, unicode::ToValidUtf8(display_name)));
  stream_.Close();
  task.CloseDescriptor();
}

void DirectoryReader::TakeSpares(std::vector<std::unique_ptr<DirectoryTask>>& recycled) {
  constexpr size_t kSpares = 32;
  while (spares_.size() < kSpares && !recycled.empty()) {
    spares_.push_back(std::move(recycled.back()));
    recycled.pop_back();
  }
}

std::unique_ptr<DirectoryTask> DirectoryReader::NewTask(int fd, std::string_view prefix) {
  if (spares_.empty()) return std::make_unique<DirectoryTask>(fd, std::string(prefix));
  std::unique_ptr<DirectoryTask> task = std::move(spares_.back());
  spares_.pop_back();
  task->Reuse(fd, prefix);
  return task;
}

// EACCES is ambiguous for openat: the directory may refuse the search, or the child may refuse
// reading. An earlier success rules out the first; otherwise SearchError decides, and a zero
// answer sets searched_ so that it is not asked again.
bool DirectoryReader::Unsearchable(int error) {
  if (searched_ || error != EACCES) return false;
  unsearchable_ = stream_.SearchError();
  searched_ = unsearchable_ == 0;
  return unsearchable_ != 0;
}

// `name` is followed by a NUL, so name.data() serves as a C string.
void DirectoryReader::HandleEntry(DirectoryTask& task, std::string_view name, unsigned char type) {
  const char* name_bytes = name.data();
  if (name == "." || name == "..") return;
  path_.resize(task.prefix.size());  // back to the directory's prefix
  EntryKind kind = KindOfType(type);
  if (kind == EntryKind::kUnknown) {
    struct stat st;
    // Not following links lets KindOfMode see the link itself. errno is saved at once because
    // later calls may change it.
    if (fstatat(task.fd, name_bytes, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      const int error = errno;
      if (Unsearchable(error)) return;
      AppendReportedName(path_, name);
      task.errors.push_back(ScanErrorFromErrno(error, path_));
      return;
    }
    searched_ = true;
    kind = KindOfMode(st.st_mode);
  }
  if (kind == EntryKind::kSymlink) {
    debug::Log(kArea, [&] { return "SKIP symlink: " + debug::Quoted(name); });
    return;
  }
  // The path was just written: the filter is told it is ASCII rather
  // than reading it back.
  const bool ascii = AppendReportedName(path_, name) && prefix_ascii_;
  if (kind == EntryKind::kDirectory) {
    if (!filter_.EnterDirectory(path_, ascii)) return;
    const int fd = openat(task.fd, name_bytes, kChildFlags);
    if (fd < 0) {
      const int error = errno;
      if (Unsearchable(error)) return;
      debug::Log(kArea, [&] {
        return "openat child FAILED for " + debug::Quoted(path_) + ": " + OsErrorText(error);
      });
      task.errors.push_back(ScanErrorFromErrno(error, path_));
      return;
    }
    searched_ = true;
    // The child's prefix ends in a slash so that names can be appended directly: "src/" and "a.c"
    // give "src/a.c".
    path_ += '/';
    children_.push_back(NewTask(fd, path_));
    return;
  }
  if (!filter_.KeepFile(path_, ascii)) return;
  struct stat st;
  if (fstatat(task.fd, name_bytes, &st, AT_SYMLINK_NOFOLLOW) != 0) {
    const int error = errno;
    if (Unsearchable(error)) return;
    debug::Log(kArea, [&] { return "statat FAILED for " + debug::Quoted(path_) + ": " + OsErrorText(error); });
    // A file that vanished after it was listed ends up here as an error of its own; the remaining
    // entries are still read.
    task.errors.push_back(ScanErrorFromErrno(error, path_));
    return;
  }
  searched_ = true;
  scratch_.Add(path_, static_cast<uint64_t>(st.st_size), MtimeMs(st));
}

}  // namespace sorvex::scanner
