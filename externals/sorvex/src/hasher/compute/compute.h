// Hash computation and verification -- Node-API free.
// Library target: sorvex_hasher (with src/hasher/adaptive).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "hasher/compute/md5.h"

namespace sorvex::hasher {

inline constexpr size_t kReadBufferSize = 524288;  // 512 KiB

enum class HashMode { kContentOnly, kFilenameAndContent };

// HashErrorKind values, in the order of the JS enum object.
enum class HashKind { kOk, kStatSizeMismatch, kStatMtimeMismatch, kBytesReadMismatch, kComputeError };
const char* KindName(HashKind kind);

// --- verify_stat --------------------------------------------------------------
struct VerifyOutcome {
  enum class Status { kOk, kSizeMismatch, kMtimeMismatch, kStatFailed };
  Status status = Status::kOk;
  uint64_t actual_size = 0;
  uint64_t expected_size = 0;
  double actual_mtime_ms = 0;
  double expected_mtime_ms = 0;
  std::string failure;  // kStatFailed: "stat failed: " + OS error text
};
VerifyOutcome VerifyStat(const std::string& path, uint64_t expected_size, double expected_mtime_ms);

// --- hash_file_with_name --------------------------------------------------------
// Base name for the name prefix (last ordinary component, else the whole path), not
// yet normalised.
std::string_view BaseName(std::string_view path);
// NFC of BaseName(path); writes the "[compute::hash_file_with_name]" line.
std::string BaseNameNfc(const std::string& path);

struct FileHash {
  bool ok = false;
  uint64_t bytes_read = 0;
  Md5Digest digest{};
  std::string error;  // !ok: OS error text
};
FileHash HashFileWithName(const std::string& path, bool prefix_name);

// --- one request -------------------------------------------------------------
// Outcome of one request: kind, hex digest (Ok only) and message ("" for Ok).
struct Outcome {
  HashKind kind = HashKind::kComputeError;
  std::string hash;
  std::string message;

  static Outcome Failure(std::string text) { return Outcome{HashKind::kComputeError, "", std::move(text)}; }
};
Outcome HashOneRequest(const std::string& path, uint64_t expected_size, double expected_mtime_ms, bool prefix_name);

// The steps of one request, shared by HashOneRequest and the multi-lane
// hasher (multi.h):
// OpenRequest runs verify_stat, feeds the NFC name prefix (if asked) into
// `md5` and opens the file into `*fd`; it returns the outcome when the
// request already ended (verification failure, stat or open error).
std::optional<Outcome> OpenRequest(const std::string& path, uint64_t expected_size, double expected_mtime_ms,
                                   bool prefix_name, Md5& md5, int* fd);
// The outcome of a request whose file was read to its end.
Outcome FinishRequest(uint64_t bytes_read, uint64_t expected_size, Md5& md5);
// "read" with EINTR retried; -1 with errno on failure.
long ReadSome(int fd, unsigned char* buffer, size_t size);

// The hash result handed to JS (fields in the order of the JS object).
struct HashResult {
  std::string hash;
  HashKind kind = HashKind::kComputeError;
  std::string message;
  double queue_wait_ms = 0;
  double compute_duration_ms = 0;
  double total_duration_ms = 0;
};

// Duration in milliseconds: whole seconds * 1000 + nanoseconds / 10^6; a
// negative duration counts as 0.
double DurationMs(std::chrono::nanoseconds duration);

HashResult MakeHashResult(Outcome outcome, std::chrono::nanoseconds queue_wait, std::chrono::nanoseconds compute,
                          std::chrono::nanoseconds total);

// computeHashVerified's native part: content-only, queueWaitMs 0, compute
// = total = the elapsed time of the whole request.
HashResult ComputeHashVerified(const std::string& path, uint64_t expected_size, double expected_mtime_ms);

}  // namespace sorvex::hasher
