#include <dirent.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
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

// A record's offset is where the stream goes on from after it, and the
// descriptor stands there after the read that returned it as its last.
// Nothing lies past the largest position (ext4 reports it at the end of
// every hashed directory, small ones included), so a read from there
// would return nothing and is not made.
constexpr int64_t kLastPosition = INT64_MAX;

// The length of a record's name, found without a scan: records are padded
// to 8 bytes, so the NUL after the name lies in the record's last 8 bytes
// (the padding after it is not cleared, and may hold anything).
size_t NameLength(const RawEntry* raw) {
  constexpr size_t kNameOffset = offsetof(RawEntry, name);
  const size_t tail_offset = raw->length - sizeof(uint64_t);
  uint64_t tail;
  std::memcpy(&tail, reinterpret_cast<const char*>(raw) + tail_offset, sizeof tail);
  // In the shortest records the tail starts before the name: those bytes
  // are made non-zero.
  if (tail_offset < kNameOffset) tail |= (uint64_t{1} << (8 * (kNameOffset - tail_offset))) - 1;
  constexpr uint64_t kOnes = 0x0101010101010101ull, kHigh = 0x8080808080808080ull;
  const uint64_t zero_bytes = (tail - kOnes) & ~tail & kHigh;  // exact up to the first zero byte
  if (zero_bytes == 0) return std::strlen(raw->name);  // not a record the system wrote
  return tail_offset + static_cast<size_t>(std::countr_zero(zero_bytes)) / 8 - kNameOffset;
}

}  // namespace

struct DirectoryStream::State {
  int fd = -1;  // the caller's descriptor: read from, never closed here
  std::vector<char> buffer = std::vector<char>(kBufferBytes);
  size_t filled = 0;
  size_t next = 0;
  bool at_end = false;  // the descriptor stands at kLastPosition
};

DirectoryStream::DirectoryStream() : state_(std::make_unique<State>()) {}
DirectoryStream::~DirectoryStream() { Close(); }

// getdents64 reads straight from the caller's descriptor, so no second
// descriptor is opened (and closed) per directory.
int DirectoryStream::Open(int fd) {
  Close();
  state_->fd = fd;
  state_->filled = state_->next = 0;
  state_->at_end = false;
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
    if (s.at_end) return false;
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
  if (s.next >= s.filled) s.at_end = raw->offset == kLastPosition;
  entry.name = std::string_view(raw->name, NameLength(raw));
  entry.type = raw->type;
  return true;
}

void DirectoryStream::Close() { state_->fd = -1; }

}  // namespace sorvex::scanner
