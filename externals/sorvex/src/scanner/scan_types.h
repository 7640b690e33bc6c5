// The values a scan produces: kept files (scan entries), problems met on
// the way (scan errors), and both lists together (the scan result).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sorvex::scanner {

// One kept file. `path` is relative to the scanned root, "/" separated,
// valid UTF-8 (invalid sequences of the stored names replaced by U+FFFD),
// not normalised.
struct ScanEntry {
  std::string path;
  uint64_t size = 0;
  double mtime_ms = 0;  // seconds * 1000 + nanoseconds / 1e6
};

// One problem: `code` names the kind of error ("NotFound", ...), `path`
// says where, `message` is the system's text with " (os error N)".
struct ScanError {
  std::string code;
  std::string path;
  std::string message;
};

struct ScanResult {
  std::vector<ScanEntry> entries;
  std::vector<ScanError> errors;
};

// Builds the scan error of a failed system call: the kind name of
// `error_number` (by meaning: EAGAIN is "WouldBlock", EMFILE is
// "Uncategorized", ...) and its text.
ScanError ScanErrorFromErrno(int error_number, std::string path);

// Kind name of a system error number ("Uncategorized" when it has none).
const char* ErrorKindName(int error_number);

}  // namespace sorvex::scanner
