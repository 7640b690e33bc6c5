#include "lib/scan_entries_js.h"

#include <algorithm>
#include <string_view>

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

// Entries per call of the maker: bounds the joined string (far below the
// engine's string length limit) and the number array, which is reused.
constexpr size_t kChunkEntries = 1 << 16;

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

// The reusable Float64Array of 2 * kChunkEntries numbers.
napi_value EntryNumbers(napi_env env) {
  InstanceState& state = Instance(env);
  if (state.scan_entry_numbers != nullptr) return Referenced(env, state.scan_entry_numbers);
  napi_value buffer = nullptr;
  void* data = nullptr;
  js::Check(napi_create_arraybuffer(env, 2 * kChunkEntries * sizeof(double), &data, &buffer),
            "Failed to create an array buffer");
  napi_value numbers = nullptr;
  js::Check(napi_create_typedarray(env, napi_float64_array, 2 * kChunkEntries, buffer, 0, &numbers),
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

napi_value ScanEntriesToJs(napi_env env, const scanner::ScanEntries& entries) {
  napi_value array = nullptr;
  js::Check(napi_create_array(env, &array), "Failed to create an array");
  if (entries.empty()) return array;
  const napi_value maker = EntryMaker(env);
  const napi_value numbers = EntryNumbers(env);
  const napi_value undefined = js::Undefined(env);
  const std::string_view joined = entries.joined_paths();
  for (size_t begin = 0; begin < entries.size(); begin += kChunkEntries) {
    napi_handle_scope scope = nullptr;
    js::Check(napi_open_handle_scope(env, &scope), "Failed to open a handle scope");
    const size_t end = std::min(entries.size(), begin + kChunkEntries);
    double* number = NumberData(env, numbers);
    for (size_t i = begin; i < end; ++i) {
      *number++ = static_cast<double>(entries.sizes()[i]);
      *number++ = entries.mtimes_ms()[i];
    }
    const size_t path_begin = entries.path_offset(begin);
    const size_t path_end = end < entries.size() ? entries.path_offset(end) : joined.size();
    napi_value count = js::Number(env, static_cast<double>(end - begin));
    napi_value args[] = {array, js::String(env, joined.substr(path_begin, path_end - path_begin)), numbers, count};
    js::Check(napi_call_function(env, undefined, maker, 4, args, nullptr), "Failed to make scan entries");
    js::Check(napi_close_handle_scope(env, scope), "Failed to close a handle scope");
  }
  return array;
}

}  // namespace sorvex::binding
