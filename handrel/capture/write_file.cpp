/*
 * Writes through raw descriptor calls, continuing after partial writes and turning the first
 * failing call into one exception that names the path.
 */
#include "capture/write_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/platform_error.h"

namespace handrel {
namespace {

[[noreturn]] void fail(const std::string& path, int error) {
  throw platform::PlatformError("The file \"" + path + "\" couldn't be saved: " + std::strerror(error));
}

}  // namespace

void writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) fail(path, errno);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // The error is copied before close, which may overwrite errno; a write that returns 0 sets
      // no errno, so EIO stands in.
      int error = n < 0 ? errno : EIO;
      ::close(fd);
      fail(path, error);
    }
    done += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) fail(path, errno);
}

}  // namespace handrel
