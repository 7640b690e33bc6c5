// Process I/O counters on Linux: /proc/self/io (read_bytes, write_bytes).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "hasher/adaptive/metrics.h"

namespace sorvex::hasher {

namespace {

// Finds the line "key: number" and parses its decimal value. Returns false, leaving out untouched,
// when the key is missing or its value is empty or has a non-digit.
bool ParseField(std::string_view text, std::string_view key, uint64_t& out) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    // The key must start the line and be followed by a colon, so "write_bytes" does not match
    // "cancelled_write_bytes: 5".
    if (line.size() > key.size() + 1 && line.substr(0, key.size()) == key && line[key.size()] == ':') {
      std::string_view number = line.substr(key.size() + 1);
      while (!number.empty() && number.front() == ' ') number.remove_prefix(1);
      if (number.empty()) return false;
      uint64_t value = 0;
      for (char c : number) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
      }
      out = value;
      return true;
    }
    pos = end + 1;
  }
  return false;
}

}  // namespace

ProcessIo ReadProcessIo() {
  ProcessIo io;
  int fd = ::open("/proc/self/io", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return io;
  char buf[1024];
  size_t used = 0;
  for (;;) {
    ssize_t n = ::read(fd, buf + used, sizeof buf - used);
    if (n > 0) {
      used += static_cast<size_t>(n);
      // A full buffer ends the loop, since a further read would have a size of zero.
      if (used == sizeof buf) break;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    break;
  }
  ::close(fd);
  std::string_view text(buf, used);
  uint64_t read_bytes = 0;
  uint64_t write_bytes = 0;
  // Both counters must parse before any field is set, so a caller gets either the full pair or the
  // default result.
  if (!ParseField(text, "read_bytes", read_bytes) || !ParseField(text, "write_bytes", write_bytes)) return io;
  io.byte_counters_supported = true;
  io.read_bytes_total = read_bytes;
  io.write_bytes_total = write_bytes;
  return io;
}

}  // namespace sorvex::hasher
