#include "lib/scan_result_js.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "lib/instance_state.h"

namespace sorvex::binding {

namespace {

// Appends to `entries` one object for each of the first `count` paths of
// `paths` (each path ends in "\0"); `numbers` holds size and mtimeMs of
// each, in turn. A size that fits 31 bits is stored as a small integer, as
// a number made by the engine from a double would be, instead of a boxed
// double: 16 bytes less per entry.
constexpr std::string_view kEntryMakerSource = R"JS(
(function appendScanEntries(entries, paths, numbers, count) {
  'use strict';
  let start = 0;
  for (let i = 0; i < 2 * count; i += 2) {
    const end = paths.indexOf('\0', start);
    const size = numbers[i];
    entries.push({ path: paths.slice(start, end), size: size <= 0x3fffffff ? size | 0 : size, mtimeMs: numbers[i + 1] });
    start = end + 1;
  }
})
)JS";

// Entries per call of the maker: small enough that converting overlaps the
// walk well, large enough that the calls cost nothing.
constexpr size_t kBatchEntries = 8192;

napi_value Referenced(napi_env env, napi_ref ref) {
  napi_value value = nullptr;
  js::Check(napi_get_reference_value(env, ref, &value), "Failed to get a reference value");
  return value;
}

napi_value EntryMaker(napi_env env) {
  InstanceState& state = Instance(env);
  if (state.scan_entry_maker != nullptr) return Referenced(env, state.scan_entry_maker);
  napi_value maker = nullptr;
  js::Check(napi_run_script(env, js::String(env, kEntryMakerSource), &maker), "Failed to compile the entry maker");
  js::Check(napi_create_reference(env, maker, 1, &state.scan_entry_maker), "Failed to create a reference");
  return maker;
}

// The reusable Float64Array of 2 * kBatchEntries numbers.
napi_value EntryNumbers(napi_env env) {
  InstanceState& state = Instance(env);
  if (state.scan_entry_numbers != nullptr) return Referenced(env, state.scan_entry_numbers);
  napi_value buffer = nullptr;
  void* data = nullptr;
  js::Check(napi_create_arraybuffer(env, 2 * kBatchEntries * sizeof(double), &data, &buffer),
            "Failed to create an array buffer");
  napi_value numbers = nullptr;
  js::Check(napi_create_typedarray(env, napi_float64_array, 2 * kBatchEntries, buffer, 0, &numbers),
            "Failed to create a typed array");
  js::Check(napi_create_reference(env, numbers, 1, &state.scan_entry_numbers), "Failed to create a reference");
  return numbers;
}

double* NumberData(napi_env env, napi_value numbers) {
  void* data = nullptr;
  js::Check(napi_get_typedarray_info(env, numbers, nullptr, nullptr, &data, nullptr, nullptr),
            "Failed to get typed array info");
  return static_cast<double*>(data);
}

}  // namespace

ScanResultJsBuilder::ScanResultJsBuilder(napi_env env, napi_value entries)
    : env_(env),
      entries_(entries),
      maker_(EntryMaker(env)),
      numbers_(EntryNumbers(env)),
      number_data_(NumberData(env, numbers_)) {}

ScanResultJsBuilder::ScanResultJsBuilder(napi_env env) : ScanResultJsBuilder(env, js::Array(env, {})) {}

void ScanResultJsBuilder::AddEntries(const scanner::ScanEntries& entries) {
  for (size_t first = 0; first < entries.size();) {
    const size_t count = std::min(entries.size() - first, kBatchEntries - batched_);
    AddRange(entries, first, count);
    first += count;
    if (batched_ == kBatchEntries) Flush();
  }
}

void ScanResultJsBuilder::AddRange(const scanner::ScanEntries& entries, size_t first, size_t count) {
  const std::string_view joined = entries.joined_paths();
  const size_t begin = entries.path_offset(first);
  const size_t end = first + count < entries.size() ? entries.path_offset(first + count) : joined.size();
  paths_.append(joined.substr(begin, end - begin));
  double* number = number_data_ + 2 * batched_;
  for (size_t i = first; i < first + count; ++i) {
    *number++ = static_cast<double>(entries.size_of(i));
    *number++ = entries.mtime_ms_of(i);
  }
  batched_ += count;
}

void ScanResultJsBuilder::Flush() {
  if (batched_ == 0) return;
  napi_handle_scope scope = nullptr;
  js::Check(napi_open_handle_scope(env_, &scope), "Failed to open a handle scope");
  // The scope closes on every path: a call that fails (the environment
  // ending, say) must not leave it open behind the caller.
  napi_status status = napi_ok;
  try {
    napi_value args[] = {entries_, js::String(env_, paths_), numbers_, js::Number(env_, static_cast<double>(batched_))};
    status = napi_call_function(env_, js::Undefined(env_), maker_, 4, args, nullptr);
  } catch (...) {
    napi_close_handle_scope(env_, scope);
    throw;
  }
  js::Check(napi_close_handle_scope(env_, scope), "Failed to close a handle scope");
  js::Check(status, "Failed to make scan entries");
  paths_.clear();
  batched_ = 0;
}

void ScanResultJsBuilder::AddError(scanner::ScanError error) { errors_.push_back(std::move(error)); }

napi_value ScanResultJsBuilder::Finish() {
  Flush();
  std::vector<napi_value> errors;
  errors.reserve(errors_.size());
  for (const scanner::ScanError& e : errors_) {
    errors.push_back(js::Object(env_, {{"code", js::String(env_, e.code)},
                                       {"path", js::String(env_, e.path)},
                                       {"message", js::String(env_, e.message)}}));
  }
  return js::Object(env_, {{"entries", entries_}, {"errors", js::Array(env_, errors)}});
}

}  // namespace sorvex::binding
