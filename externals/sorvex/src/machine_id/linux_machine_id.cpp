/*
 * Reads candidate files in order until one yields a usable identifier in canonical form.
 * ReadLinuxMachineId queues the firmware path ahead of the machine identity paths, ReadIdFile
 * fetches a file's bytes and IdentifierIn judges them. An unreadable or unusable file moves the
 * search on; which of the two occurred matters only for the message when no file succeeds.
 */
#include "machine_id/linux_machine_id.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>

#include "common/os_error.h"
#include "common/unicode.h"
#include "machine_id/uuid_text.h"

namespace sorvex::machine_id {

namespace {

// Identifier files are a line long; anything beyond this is not one.
constexpr size_t kMaxIdFileBytes = 256;

// Reads up to kMaxIdFileBytes + 1 bytes of `path` into `content`; returns
// 0, or the error number of the failed open or read.
int ReadIdFile(const std::string& path, std::string& content) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  content.clear();
  char buffer[kMaxIdFileBytes + 1];
  int error = 0;
  while (content.size() <= kMaxIdFileBytes) {
    // The request shrinks as content grows, from 257 bytes down to at least 1, so content never
    // exceeds 257 bytes. That one byte above the limit is how IdentifierIn recognizes an oversized
    // file.
    const ssize_t n = read(fd, buffer, sizeof buffer - content.size());
    if (n > 0) {
      content.append(buffer, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      error = errno;
      break;
    }
  }
  // The read error was saved before this, since close may change errno.
  close(fd);
  return error;
}

std::optional<std::string> IdentifierIn(const std::string& content, bool reject_all_f) {
  if (content.size() > kMaxIdFileBytes) return std::nullopt;
  std::optional<std::string> uuid = UpperHexUuid(unicode::Trim(content));
  if (!uuid) return std::nullopt;
  // A value made up of F digits passes UpperHexUuid, so it is caught here, for the firmware source
  // alone.
  if (reject_all_f && uuid->find_first_not_of("F-") == std::string::npos) return std::nullopt;
  return CanonicalUuid(*uuid);
}

}  // namespace

LinuxIdSources SystemIdSources() {
  return {"/sys/class/dmi/id/product_uuid", {"/etc/machine-id", "/var/lib/dbus/machine-id"}};
}

MachineIdResult ReadLinuxMachineId(const LinuxIdSources& sources) {
  struct Source {
    const std::string* path;
    bool firmware;
  };
  // Holds pointers into `sources`, which outlives this call.
  std::vector<Source> order{{&sources.product_uuid, true}};
  for (const std::string& path : sources.machine_ids) order.push_back({&path, false});

  MachineIdResult result;
  bool some_read = false;
  int last_error = ENOENT;
  std::string content;
  for (const Source& source : order) {
    if (const int error = ReadIdFile(*source.path, content); error != 0) {
      last_error = error;
      continue;
    }
    some_read = true;
    if (std::optional<std::string> id = IdentifierIn(content, source.firmware)) {
      result.id = std::move(id);
      return result;
    }
  }
  result.error = some_read ? "machine-id를 찾지 못했습니다." : "machine-id 읽기 실패: " + OsErrorText(last_error);
  return result;
}

}  // namespace sorvex::machine_id
