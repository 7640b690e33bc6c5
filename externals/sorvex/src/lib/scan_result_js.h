// The JS form of a scan result, built while the findings come in:
// {entries, errors}, entries being plain objects {path, size, mtimeMs} and
// errors {code, path, message}, properties in that order, each writable,
// enumerable and configurable.
//
// Entries are made in batches by a small JS function compiled once per
// environment, from one string of NUL-terminated paths and a reused
// Float64Array of (size, mtimeMs) pairs: V8 builds literal objects of one
// shape several times faster than napi_create_object +
// napi_define_properties, which matters at hundreds of thousands of
// entries; the objects are the same to JS. As a scan sink on the JS thread
// it converts each batch while helper threads go on walking.
#pragma once

#include <string>
#include <vector>

#include "lib/js.h"
#include "scanner/scan_sink.h"

namespace sorvex::binding {

class ScanResultJsBuilder final : public scanner::ScanSink {
 public:
  // On the JS thread, inside a handle scope that outlives the builder: a
  // new entries array, or `entries`, an array built so far (entries go on
  // after its last).
  explicit ScanResultJsBuilder(napi_env env);
  ScanResultJsBuilder(napi_env env, napi_value entries);

  void AddEntries(const scanner::ScanEntries& entries) override;
  void AddError(scanner::ScanError error) override;

  // Converts what is still batched into the entries array.
  void Flush();

  // The result object; converts what is still batched.
  napi_value Finish();

 private:
  void AddRange(const scanner::ScanEntries& entries, size_t first, size_t count);

  napi_env env_;
  napi_value entries_;
  napi_value maker_;
  napi_value numbers_;
  double* number_data_;
  std::string paths_;  // the batch's paths, each followed by "\0"
  size_t batched_ = 0;
  std::vector<scanner::ScanError> errors_;
};

}  // namespace sorvex::binding
