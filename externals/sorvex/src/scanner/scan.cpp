#include "scanner/scan.h"

#include <algorithm>
#include <thread>

#include "lib/debug/debug.h"
#include "scanner/free_memory.h"
#include "scanner/path_filter.h"
#include "scanner/scanner_mac.h"

namespace sorvex::scanner {

namespace {

// Threads that help the calling thread walk: one per further processor, at
// most three, so that one scan does not take over a large machine. None
// while debug lines are on: they must come in walk order.
unsigned WalkHelpers() {
  if (debug::Enabled()) return 0;
  const unsigned processors = std::thread::hardware_concurrency();
  return std::min(processors, 4u) - std::min(processors, 1u);
}

// Kept files from which a walk's scratch memory is worth handing back.
constexpr size_t kLargeWalk = 16384;

}  // namespace

ScanResult Scan(const ScanRequest& request) {
  constexpr std::string_view kArea = "scan_directory";
  debug::Log(kArea, [&] {
    return "dir=" + debug::Quoted(request.dir) + ", include=" + debug::List(request.include) +
           ", exclude=" + debug::List(request.exclude) + ", supported_ext=" +
           debug::List(request.supported_extensions) + ", scope_folders=" + debug::List(request.scope_folders);
  });
  ScanResult result;
  PathFilterBuild build = BuildPathFilter(request.include, request.exclude, request.supported_extensions);
  if (!build.filter) {
    debug::Log(kArea, [&] { return "pattern compile FAILED: " + build.error; });
    result.errors.push_back(ScanError{"GlobPatternInvalid", request.dir, "Invalid glob pattern: " + build.error});
    return result;
  }
  Walk(request.dir, *build.filter, request.scope_folders, WalkHelpers(), result);
  if (result.entries.size() >= kLargeWalk) ReturnFreeMemory();
  debug::Log(kArea, [&] {
    return "done: " + std::to_string(result.entries.size()) + " entries, " + std::to_string(result.errors.size()) +
           " errors";
  });
  return result;
}

}  // namespace sorvex::scanner
