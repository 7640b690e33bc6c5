// Scan exports: scanDirectory, scanDirectoryScoped, their asynchronous
// twins, and validateGlobPattern. Arguments are converted here on the JS
// thread; the scan itself is scanner::Scan, free of Node-API.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "lib/async_work.h"
#include "lib/js.h"
#include "scanner/path_filter.h"
#include "scanner/scan.h"

namespace sorvex::binding {

namespace {

using scanner::ScanEntry;
using scanner::ScanError;
using scanner::ScanRequest;
using scanner::ScanResult;

// Arguments: dir, include, exclude, supported extensions[, scope folders].
ScanRequest ToScanRequest(napi_env env, napi_callback_info info, bool scoped) {
  js::Args args(env, info, scoped ? 5 : 4);
  ScanRequest request;
  request.dir = js::ToString(env, args[0]);
  request.include = js::ToStringArray(env, args[1]);
  request.exclude = js::ToStringArray(env, args[2]);
  request.supported_extensions = js::ToStringArray(env, args[3]);
  if (scoped) request.scope_folders = js::ToStringArray(env, args[4]);
  return request;
}

// Property keys created once per conversion, so that the many result
// objects do not each convert their key names from UTF-8.
struct Keys {
  explicit Keys(napi_env env)
      : path(js::String(env, "path")),
        size(js::String(env, "size")),
        mtime_ms(js::String(env, "mtimeMs")),
        code(js::String(env, "code")),
        message(js::String(env, "message")) {}
  napi_value path, size, mtime_ms, code, message;
};

napi_property_descriptor Property(napi_value key, napi_value value) {
  return napi_property_descriptor{
      nullptr, key, nullptr, nullptr, nullptr, value,
      static_cast<napi_property_attributes>(napi_writable | napi_enumerable | napi_configurable), nullptr};
}

// An object with three properties, created in one step.
napi_value Triple(napi_env env, const napi_property_descriptor (&properties)[3]) {
  napi_value object = nullptr;
  js::Check(napi_create_object(env, &object), "Failed to create object");
  js::Check(napi_define_properties(env, object, 3, properties), "Failed to define properties");
  return object;
}

template <class Item, class Convert>
napi_value ArrayOf(napi_env env, const std::vector<Item>& items, Convert convert) {
  napi_value array = nullptr;
  js::Check(napi_create_array_with_length(env, items.size(), &array), "Failed to create an array");
  // Handles are released every kBatch elements, so large results do not
  // pile up handles, without a scope per element.
  constexpr size_t kBatch = 1024;
  for (size_t begin = 0; begin < items.size(); begin += kBatch) {
    napi_handle_scope scope = nullptr;
    js::Check(napi_open_handle_scope(env, &scope), "Failed to open a handle scope");
    const size_t end = std::min(items.size(), begin + kBatch);
    for (size_t i = begin; i < end; ++i) {
      js::Check(napi_set_element(env, array, static_cast<uint32_t>(i), convert(items[i])),
                "Failed to set an array element");
    }
    js::Check(napi_close_handle_scope(env, scope), "Failed to close a handle scope");
  }
  return array;
}

napi_value ScanResultToJs(napi_env env, const ScanResult& result) {
  const Keys keys(env);
  napi_value entries = ArrayOf(env, result.entries, [&](const ScanEntry& e) {
    return Triple(env, {Property(keys.path, js::String(env, e.path)),
                        Property(keys.size, js::Number(env, static_cast<double>(e.size))),
                        Property(keys.mtime_ms, js::Number(env, e.mtime_ms))});
  });
  napi_value errors = ArrayOf(env, result.errors, [&](const ScanError& e) {
    return Triple(env, {Property(keys.code, js::String(env, e.code)), Property(keys.path, js::String(env, e.path)),
                        Property(keys.message, js::String(env, e.message))});
  });
  return js::Object(env, {{"entries", entries}, {"errors", errors}});
}

napi_value ScanSync(napi_env env, napi_callback_info info, bool scoped) {
  return js::Guard(env, [&]() -> napi_value {
    const ScanRequest request = ToScanRequest(env, info, scoped);
    return ScanResultToJs(env, scanner::Scan(request));
  });
}

napi_value ScanAsync(napi_env env, napi_callback_info info, bool scoped) {
  return js::Guard(env, [&]() -> napi_value {
    ScanRequest request = ToScanRequest(env, info, scoped);
    return js::RunAsyncWork(
        env, [request = std::move(request)]() { return scanner::Scan(request); },
        [](napi_env env, ScanResult& result) { return ScanResultToJs(env, result); });
  });
}

}  // namespace

napi_value ValidateGlobPattern(napi_env env, napi_callback_info info) {
  return js::Guard(env, [&]() -> napi_value {
    js::Args args(env, info, 1);
    return js::Boolean(env, scanner::IsValidGlobPattern(js::ToString(env, args[0])));
  });
}

napi_value ScanDirectory(napi_env env, napi_callback_info info) { return ScanSync(env, info, false); }
napi_value ScanDirectoryScoped(napi_env env, napi_callback_info info) { return ScanSync(env, info, true); }
napi_value ScanDirectoryAsync(napi_env env, napi_callback_info info) { return ScanAsync(env, info, false); }
napi_value ScanDirectoryScopedAsync(napi_env env, napi_callback_info info) { return ScanAsync(env, info, true); }

}  // namespace sorvex::binding
