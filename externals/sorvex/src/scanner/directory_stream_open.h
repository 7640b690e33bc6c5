// The fresh descriptor an opendir/readdir directory stream reads from.
#pragma once

#include <fcntl.h>

#include <cerrno>

namespace sorvex::scanner {

// "." reopened relative to `fd` (read-only, directory-only, close-on-exec),
// or a duplicate of `fd` when "." no longer exists. Returns the descriptor,
// or -1 with errno set.
inline int OpenStreamDescriptor(int fd) {
  const int stream_fd = openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (stream_fd >= 0 || errno != ENOENT) return stream_fd;
  return fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

}  // namespace sorvex::scanner
