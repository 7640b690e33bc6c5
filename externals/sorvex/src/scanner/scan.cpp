#include "scanner/scan.h"

#include <algorithm>
#include <string>
#include <thread>
#include <utility>

#include "common/debug.h"
#include "scanner/path_filter.h"
#include "scanner/walker.h"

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

// Passes findings on, counting them for the closing debug line.
class CountingSink final : public ScanSink {
 public:
  explicit CountingSink(ScanSink& sink) : sink_(sink) {}
  void AddEntries(const ScanEntries& entries) override {
    entries_ += entries.size();
    sink_.AddEntries(entries);
  }
  void AddError(ScanError error) override {
    ++errors_;
    sink_.AddError(std::move(error));
  }
  size_t entries() const { return entries_; }
  size_t errors() const { return errors_; }

 private:
  ScanSink& sink_;
  size_t entries_ = 0;
  size_t errors_ = 0;
};

}  // namespace

void Scan(const ScanRequest& request, ScanSink& sink) {
  constexpr std::string_view kArea = "scan_directory";
  debug::Log(kArea, [&] {
    return "dir=" + debug::Quoted(request.dir) + ", include=" + debug::List(request.include) +
           ", exclude=" + debug::List(request.exclude) + ", supported_ext=" +
           debug::List(request.supported_extensions) + ", scope_folders=" + debug::List(request.scope_folders);
  });
  PathFilterBuild build = BuildPathFilter(request.include, request.exclude, request.supported_extensions);
  if (!build.filter) {
    debug::Log(kArea, [&] { return "pattern compile FAILED: " + build.error; });
    sink.AddError(ScanError{"GlobPatternInvalid", request.dir, "Invalid glob pattern: " + build.error});
    return;
  }
  CountingSink counted(sink);
  Walk(request.dir, *build.filter, request.scope_folders, WalkHelpers(), counted);
  debug::Log(kArea, [&] {
    return "done: " + std::to_string(counted.entries()) + " entries, " + std::to_string(counted.errors()) +
           " errors";
  });
}

ScanResult Scan(const ScanRequest& request) {
  ScanResult result;
  ScanResultSink sink(result);
  Scan(request, sink);
  return result;
}

}  // namespace sorvex::scanner
