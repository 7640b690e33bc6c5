#include "scanner/scan.h"

#include "lib/debug/debug.h"
#include "scanner/path_filter.h"
#include "scanner/scanner_mac.h"

namespace sorvex::scanner {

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
  Walk(request.dir, *build.filter, request.scope_folders, result);
  debug::Log(kArea, [&] {
    return "done: " + std::to_string(result.entries.size()) + " entries, " + std::to_string(result.errors.size()) +
           " errors";
  });
  return result;
}

}  // namespace sorvex::scanner
