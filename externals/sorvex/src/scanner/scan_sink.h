// Where a scan's findings go: a scan sink receives the kept files and the
// problems in walk order, directory by directory, on the thread that
// called the scan, while other threads may still be walking. So the caller
// can turn findings into its own form (JS objects, say) while the walk goes
// on, and a directory's storage is freed as soon as it has been handed on.
#pragma once

#include <cstddef>
#include <utility>

#include "scanner/scan_types.h"

namespace sorvex::scanner {

class ScanSink {
 public:
  // The kept files of one directory, in stream order; `entries` is valid
  // only during the call.
  virtual void AddEntries(const ScanEntries& entries) = 0;
  virtual void AddError(ScanError error) = 0;

 protected:
  ~ScanSink() = default;
};

// A sink that collects everything into a ScanResult.
class ScanResultSink final : public ScanSink {
 public:
  explicit ScanResultSink(ScanResult& result) : result_(result) {}
  void AddEntries(const ScanEntries& entries) override { result_.entries.AppendRange(entries, 0, entries.size()); }
  void AddError(ScanError error) override { result_.errors.push_back(std::move(error)); }

 private:
  ScanResult& result_;
};

}  // namespace sorvex::scanner
