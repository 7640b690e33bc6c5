#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

#include <fcntl.h>

#include "scanner/directory_stream.h"

namespace sorvex::scanner {

namespace {

// What the system writes per entry (struct linux_dirent64).
struct RawEntry {
  uint64_t inode;
  int64_t offset;
  unsigned short length;
  unsigned char type;
  char name[1];
};

constexpr size_t kBufferBytes = 32 * 1024;

}  // namespace

struct DirectoryStream::State {
  int fd = -1;  // the caller's descriptor: read from, never closed here
  std::vector<char> buffer = std::vector<char>(kBufferBytes);
  size_t filled = 0;
  size_t next = 0;
};

DirectoryStream::DirectoryStream() : state_(std::make_unique<State>()) {}
DirectoryStream::~DirectoryStream() { Close(); }

// getdents64 reads straight from the caller's descriptor, so no second
// descriptor is opened (and closed) per directory.
int DirectoryStream::Open(int fd) {
  Close();
  state_->fd = fd;
  state_->filled = state_->next = 0;
  return 0;
}

// Where reopening "." would fail: without search permission. A directory
// that is gone reads as the duplicate of its descriptor would.
int DirectoryStream::SearchError() {
  if (faccessat(state_->fd, ".", X_OK, AT_EACCESS) != 0 && errno != ENOENT) return errno;
  return 0;
}

bool DirectoryStream::Next(Entry& entry, int& error) {
  State& s = *state_;
  error = 0;
  if (s.next >= s.filled) {
    const ssize_t read = getdents64(s.fd, s.buffer.data(), s.buffer.size());
    if (read <= 0) {
      if (read < 0) error = errno;
      return false;
    }
    s.filled = static_cast<size_t>(read);
    s.next = 0;
  }
  const auto* raw = reinterpret_cast<const RawEntry*>(s.buffer.data() + s.next);
  s.next += raw->length;
  entry.name = raw->name;
  entry.type = raw->type;
  return true;
}

void DirectoryStream::Close() { state_->fd = -1; }

}  // namespace sorvex::scanner
