// The scan operation behind every scan export: build the path filter, walk
// the tree, return what was found. It never fails as a whole: an invalid
// pattern, a missing root or an unreadable folder are reported inside the
// result.
#pragma once

#include <string>
#include <vector>

#include "scanner/scan_sink.h"
#include "scanner/scan_types.h"

namespace sorvex::scanner {

struct ScanRequest {
  std::string dir;                              // root, as the host passed it
  std::vector<std::string> include;             // glob patterns
  std::vector<std::string> exclude;             // glob patterns
  std::vector<std::string> supported_extensions;  // without the dot
  std::vector<std::string> scope_folders;       // empty: the whole root
};

// Runs one scan, handing its findings to `sink` in walk order on the
// calling thread (helper threads may read directories meanwhile; they are
// gone when Scan returns). A pattern that does not compile gives no entries
// and one "GlobPatternInvalid" error (path = dir) without touching the
// tree. Safe to run on several threads at once. Throws only what the sink
// throws, or on allocation failure.
void Scan(const ScanRequest& request, ScanSink& sink);

// The same, collecting the findings into a result.
ScanResult Scan(const ScanRequest& request);

}  // namespace sorvex::scanner
