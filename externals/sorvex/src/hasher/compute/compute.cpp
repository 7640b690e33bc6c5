/*
 * Hashes files with MD5, checking first that size and modification time match what the caller
 * expects and afterwards that the byte count does. HashOneRequest drives a request: OpenRequest
 * verifies, feeds the optional name prefix and opens, ReadSome supplies the content, and
 * FinishRequest closes the digest; the first failing step decides the outcome. The steps share the
 * caller's Md5 and descriptor, so their order is fixed. Expected I/O failures travel as Outcome
 * values, which MakeHashResult combines with timings.
 */
#include "hasher/compute/compute.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include "hasher/platform/platform.h"
#include "common/debug.h"
#include "common/os_error.h"
#include "common/unicode.h"

namespace sorvex::hasher {

const char* KindName(HashKind kind) {
  switch (kind) {
    case HashKind::kOk: return "Ok";
    case HashKind::kStatSizeMismatch: return "StatSizeMismatch";
    case HashKind::kStatMtimeMismatch: return "StatMtimeMismatch";
    case HashKind::kBytesReadMismatch: return "BytesReadMismatch";
    case HashKind::kComputeError: return "ComputeError";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so a compiler can
  // still warn about an unhandled kind.
  return "ComputeError";
}

namespace {

constexpr const char* kNulText = "file name contained an unexpected NUL byte";

// c_str() ends at the first NUL for a system call, so such a path would otherwise reach a
// different, shorter file name.
bool HasNul(const std::string& path) { return path.find('\0') != std::string::npos; }


}  // namespace

VerifyOutcome VerifyStat(const std::string& path, uint64_t expected_size, double expected_mtime_ms) {
  VerifyOutcome out;
  out.expected_size = expected_size;
  out.expected_mtime_ms = expected_mtime_ms;
  if (HasNul(path)) {
    out.status = VerifyOutcome::Status::kStatFailed;
    out.failure = std::string("stat failed: ") + kNulText;
    return out;
  }
  struct stat st;
  // For a path that ends in a symbolic link, size and time are those of the link itself.
  if (fstatat(AT_FDCWD, path.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    out.status = VerifyOutcome::Status::kStatFailed;
    out.failure = "stat failed: " + OsErrorText(errno);
    return out;
  }
  out.actual_size = static_cast<uint64_t>(st.st_size);
  out.actual_mtime_ms = platform::MtimeMs(st);
  debug::Log("stat::verify_stat", [&] {
    return "path=" + path + " actual_size=" + std::to_string(out.actual_size) +
           " expected=" + std::to_string(expected_size);
  });
  // Size is tested before time, so a file that differs in both reports the size mismatch. The time
  // may be off by up to and including 2 ms: expected 1000 accepts 1002 but not 1002.5.
  if (out.actual_size != expected_size) {
    out.status = VerifyOutcome::Status::kSizeMismatch;
  } else if (std::fabs(expected_mtime_ms - out.actual_mtime_ms) <= 2.0) {
    out.status = VerifyOutcome::Status::kOk;
  } else {
    out.status = VerifyOutcome::Status::kMtimeMismatch;  // NaN lands here too
  }
  return out;
}

std::string_view BaseName(std::string_view path) {
  // Components as a path reader sees them: "/" separates, empty components
  // and "." components after the first are ignored.
  std::string_view last;
  bool have_last = false;
  size_t pos = 0;
  bool first = true;
  // The bound is inclusive because pos may equal the size after a trailing slash; substr then
  // yields an empty component, which is skipped. Thus "a/./b/" gives "b".
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view component = path.substr(pos, slash - pos);
    bool skip = component.empty() || (component == "." && !first);
    if (!skip) {
      last = component;
      have_last = true;
    }
    // A leading slash also ends the "first component" state, so the dot in "/./a" is skipped while
    // the one in "./a" is kept until "a" replaces it.
    if (!component.empty() || slash == 0) first = false;
    pos = slash + 1;
  }
  // Without an ordinary last component the whole path stands in: "/", "." and "dir/.." come back
  // unchanged.
  if (!have_last || last == "." || last == "..") return path;
  return last;
}

std::string BaseNameNfc(const std::string& path) {
  // NFC makes a composed and a decomposed spelling of the same accented name give the same prefix,
  // and so the same digest.
  std::string name = unicode::Nfc(BaseName(path));
  debug::Log("compute::hash_file_with_name", [&] { return "path=" + path + " base_nfc=" + name; });
  return name;
}

FileHash HashFileWithName(const std::string& path, bool prefix_name) {
  FileHash out;
  std::string prefix;
  if (prefix_name) prefix = BaseNameNfc(path);
  if (HasNul(path)) {
    out.error = kNulText;
    return out;
  }
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    out.error = OsErrorText(errno);
    return out;
  }
  Md5 md5;
  // The prefix goes in before the content with no separator: prefix "a.txt" and content "x" are
  // hashed as "a.txtx". Its bytes are not added to total, which counts file content only.
  if (!prefix.empty()) md5.Update(prefix.data(), prefix.size());
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[kReadBufferSize]);
  uint64_t total = 0;
  for (;;) {
    ssize_t n = ::read(fd, buffer.get(), kReadBufferSize);
    if (n > 0) {
      md5.Update(buffer.get(), static_cast<size_t>(n));
      total += static_cast<uint64_t>(n);
      continue;
    }
    if (n == 0) break;
    if (errno == EINTR) continue;
    // The error text is built before close(), which may overwrite errno.
    out.error = OsErrorText(errno);
    ::close(fd);
    return out;
  }
  ::close(fd);
  out.ok = true;
  out.bytes_read = total;
  out.digest = md5.Finish();
  return out;
}

long ReadSome(int fd, unsigned char* buffer, size_t size) {
  for (;;) {
    ssize_t n = ::read(fd, buffer, size);
    // errno is meaningful only after a negative result, so n is tested first; 0 means end of file
    // and is returned like a normal count.
    if (n >= 0 || errno != EINTR) return static_cast<long>(n);
  }
}

// When an outcome is returned, no descriptor is open and *fd is untouched. On nullopt the caller
// owns *fd and must close it, and md5 already holds the prefix, if one was asked for.
std::optional<Outcome> OpenRequest(const std::string& path, uint64_t expected_size, double expected_mtime_ms,
                                   bool prefix_name, Md5& md5, int* fd) {
  VerifyOutcome verified = VerifyStat(path, expected_size, expected_mtime_ms);
  switch (verified.status) {
    case VerifyOutcome::Status::kOk:
      break;
    case VerifyOutcome::Status::kSizeMismatch:
      return Outcome{HashKind::kStatSizeMismatch, "",
                     "actual=" + std::to_string(verified.actual_size) + ", expected=" + std::to_string(expected_size)};
    case VerifyOutcome::Status::kMtimeMismatch:
      return Outcome{HashKind::kStatMtimeMismatch, "",
                     "actual=" + debug::Double(verified.actual_mtime_ms) +
                         ", expected=" + debug::Double(expected_mtime_ms)};
    case VerifyOutcome::Status::kStatFailed:
      return Outcome::Failure(std::move(verified.failure));
  }
  if (prefix_name) {
    std::string prefix = BaseNameNfc(path);
    md5.Update(prefix.data(), prefix.size());
  }
  int opened;
  // A signal can interrupt open() before it completes; that is retried, not reported as a failure.
  do {
    opened = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  } while (opened < 0 && errno == EINTR);
  if (opened < 0) return Outcome::Failure(OsErrorText(errno));
  *fd = opened;
  return std::nullopt;
}

Outcome FinishRequest(uint64_t bytes_read, uint64_t expected_size, Md5& md5) {
  Md5Digest digest = md5.Finish();
  // Catches a file whose length changed between the stat and the last read: 100 expected and 90
  // read gives a mismatch, and the digest is dropped.
  if (bytes_read != expected_size) {
    return Outcome{HashKind::kBytesReadMismatch, "",
                   "bytes_read=" + std::to_string(bytes_read) + ", expected=" + std::to_string(expected_size)};
  }
  return Outcome{HashKind::kOk, ToHex(digest), ""};
}

Outcome HashOneRequest(const std::string& path, uint64_t expected_size, double expected_mtime_ms, bool prefix_name) {
  Md5 md5;
  int fd = -1;
  if (auto ended = OpenRequest(path, expected_size, expected_mtime_ms, prefix_name, md5, &fd)) return *ended;
  std::unique_ptr<unsigned char[]> buffer(new unsigned char[kReadBufferSize]);
  uint64_t total = 0;
  // A read may return fewer bytes than the buffer holds, so only a count of 0 ends the loop.
  for (;;) {
    long n = ReadSome(fd, buffer.get(), kReadBufferSize);
    if (n > 0) {
      md5.Update(buffer.get(), static_cast<size_t>(n));
      total += static_cast<uint64_t>(n);
      continue;
    }
    if (n == 0) break;
    Outcome failed = Outcome::Failure(OsErrorText(errno));
    ::close(fd);
    return failed;
  }
  ::close(fd);
  return FinishRequest(total, expected_size, md5);
}

double DurationMs(std::chrono::nanoseconds duration) {
  if (duration.count() < 0) return 0;
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(duration);
  // Splitting off whole seconds keeps the fraction apart until the final sum: 2000250000 ns
  // becomes 2 * 1000 + 0.25 = 2000.25 ms.
  auto nanos = duration - secs;
  return static_cast<double>(secs.count()) * 1000.0 + static_cast<double>(nanos.count()) / 1000000.0;
}

HashResult MakeHashResult(Outcome outcome, std::chrono::nanoseconds queue_wait, std::chrono::nanoseconds compute,
                          std::chrono::nanoseconds total) {
  HashResult r;
  r.kind = outcome.kind;
  // Only one of hash and message is filled, depending on the kind; the other stays empty.
  if (outcome.kind == HashKind::kOk) {
    r.hash = std::move(outcome.hash);
  } else {
    r.message = std::move(outcome.message);
  }
  r.queue_wait_ms = DurationMs(queue_wait);
  r.compute_duration_ms = DurationMs(compute);
  r.total_duration_ms = DurationMs(total);
  return r;
}

HashResult ComputeHashVerified(const std::string& path, uint64_t expected_size, double expected_mtime_ms) {
  // The steady clock does not jump when the system time is set, so the elapsed time cannot turn
  // negative.
  auto start = std::chrono::steady_clock::now();
  Outcome outcome = HashOneRequest(path, expected_size, expected_mtime_ms, /*prefix_name=*/false);
  auto elapsed = std::chrono::steady_clock::now() - start;
  return MakeHashResult(std::move(outcome), std::chrono::nanoseconds(0), elapsed, elapsed);
}

}  // namespace sorvex::hasher
