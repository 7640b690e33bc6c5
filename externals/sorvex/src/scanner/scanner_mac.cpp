#include "scanner/scanner_mac.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "lib/debug/debug.h"
#include "lib/unicode/unicode.h"
#include "scanner/os_error.h"
#include "scanner/scope.h"

namespace sorvex::scanner {

namespace {

constexpr std::string_view kArea = "scan_mac";

// Directories are opened read-only and directory-only. Inside the tree a
// link is never followed, not even one that replaced a directory between
// reading its entry and opening it (O_NOFOLLOW); no descriptor leaks into
// programs started meanwhile (O_CLOEXEC).
constexpr int kRootFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
constexpr int kChildFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool IsAscii(std::string_view name) {
  for (char c : name) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The name as it may appear in a reported path: invalid UTF-8 replaced.
void AppendReportedName(std::string& path, std::string_view name) {
  if (IsAscii(name)) {
    path += name;
  } else {
    path += unicode::ToValidUtf8(name);
  }
}

double MtimeMs(const struct stat& st) {
  return static_cast<double>(st.st_mtim.tv_sec) * 1000.0 + static_cast<double>(st.st_mtim.tv_nsec) / 1000000.0;
}

enum class EntryKind { kDirectory, kSymlink, kFile, kUnknown };

EntryKind KindOfType(unsigned char type) {
  switch (type) {
    case DT_DIR: return EntryKind::kDirectory;
    case DT_LNK: return EntryKind::kSymlink;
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

// Opens a directory stream on a fresh descriptor of `fd` ("." reopened, or
// a duplicate when "." is gone), so the stream and `fd` close separately.
// Returns nullptr with errno set on failure.
DIR* OpenStream(int fd) {
  int stream_fd = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (stream_fd < 0 && errno == ENOENT) stream_fd = fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (stream_fd < 0) return nullptr;
  DIR* stream = fdopendir(stream_fd);
  if (stream == nullptr) {
    const int error = errno;
    close(stream_fd);
    errno = error;
  }
  return stream;
}

class Walker {
 public:
  Walker(const std::string& root, PathFilter& filter, ScanResult& result)
      : root_(root), filter_(filter), result_(result) {}

  void Run(const std::vector<std::string>& scope_folders) {
    const int root_fd = OpenRoot();
    if (root_fd < 0) return;
    bool scoped = false;
    if (!scope_folders.empty()) {
      const ScopePlan plan = PlanScopes(scope_folders);
      if (!plan.whole_root) {
        scoped = true;
        for (PendingDirectory& pending : OpenScopes(root_fd, plan)) stack_.push_back(std::move(pending));
      }
    }
    if (!scoped) stack_.push_back(PendingDirectory{root_fd, ""});
    while (!stack_.empty()) {
      PendingDirectory directory = std::move(stack_.back());
      stack_.pop_back();
      ReadDirectory(directory);
      close(directory.fd);
    }
    if (scoped) close(root_fd);
  }

 private:
  int OpenRoot() {
    const bool has_nul = root_.find('\0') != std::string::npos;
    const int fd = has_nul ? -1 : openat(AT_FDCWD, root_.c_str(), kRootFlags);
    if (fd >= 0) return fd;
    const int error = has_nul ? EINVAL : errno;
    debug::Log(kArea, [&] { return "openat base FAILED for " + debug::Quoted(root_) + ": " + OsErrorText(error); });
    result_.errors.push_back(ScanErrorFromErrno(error, unicode::ToValidUtf8(root_)));
    return -1;
  }

  void ReadDirectory(const PendingDirectory& directory) {
    const std::string& display_name = directory.prefix.empty() ? root_ : directory.prefix;
    DIR* stream = OpenStream(directory.fd);
    if (stream == nullptr) {
      const int error = errno;
      debug::Log(kArea, [&] {
        return "Dir::read_from FAILED for " + debug::Quoted(display_name) + ": " + OsErrorText(error);
      });
      result_.errors.push_back(ScanErrorFromErrno(error, unicode::ToValidUtf8(display_name)));
      return;
    }
    debug::Log(kArea, [&] { return "scanning dir: " + debug::Quoted(display_name); });
    for (;;) {
      errno = 0;
      const struct dirent* entry = readdir(stream);
      if (entry == nullptr) {
        if (errno != 0) result_.errors.push_back(ScanErrorFromErrno(errno, directory.prefix));
        break;
      }
      HandleEntry(directory, *entry);
    }
    closedir(stream);
  }

  void HandleEntry(const PendingDirectory& directory, const struct dirent& entry) {
    const std::string_view name = entry.d_name;
    if (name == "." || name == "..") return;
    std::string relative_path = directory.prefix;
    EntryKind kind = KindOfType(entry.d_type);
    if (kind == EntryKind::kUnknown) {
      struct stat st;
      if (fstatat(directory.fd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        const int error = errno;
        AppendReportedName(relative_path, name);
        result_.errors.push_back(ScanErrorFromErrno(error, std::move(relative_path)));
        return;
      }
      kind = KindOfMode(st.st_mode);
    }
    if (kind == EntryKind::kSymlink) {
      debug::Log(kArea, [&] { return "SKIP symlink: " + debug::Quoted(name); });
      return;
    }
    AppendReportedName(relative_path, name);
    if (kind == EntryKind::kDirectory) {
      if (!filter_.EnterDirectory(relative_path)) return;
      const int fd = openat(directory.fd, entry.d_name, kChildFlags);
      if (fd < 0) {
        const int error = errno;
        debug::Log(kArea, [&] {
          return "openat child FAILED for " + debug::Quoted(relative_path) + ": " + OsErrorText(error);
        });
        result_.errors.push_back(ScanErrorFromErrno(error, std::move(relative_path)));
        return;
      }
      relative_path += '/';
      stack_.push_back(PendingDirectory{fd, std::move(relative_path)});
      return;
    }
    if (!filter_.KeepFile(relative_path)) return;
    struct stat st;
    if (fstatat(directory.fd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      const int error = errno;
      debug::Log(kArea, [&] { return "statat FAILED for " + debug::Quoted(relative_path) + ": " + OsErrorText(error); });
      result_.errors.push_back(ScanErrorFromErrno(error, std::move(relative_path)));
      return;
    }
    result_.entries.push_back(ScanEntry{std::move(relative_path), static_cast<uint64_t>(st.st_size), MtimeMs(st)});
  }

  const std::string& root_;
  PathFilter& filter_;
  ScanResult& result_;
  std::vector<PendingDirectory> stack_;
};

}  // namespace

void Walk(const std::string& root, PathFilter& filter, const std::vector<std::string>& scope_folders,
          ScanResult& result) {
  Walker(root, filter, result).Run(scope_folders);
}

}  // namespace sorvex::scanner
