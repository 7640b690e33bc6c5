// Scan exports: scanDirectory, scanDirectoryScoped, their asynchronous
// twins, and validateGlobPattern. Arguments are converted here on the JS
// thread; the scan itself is scanner::Scan, free of Node-API.
#include <string>
#include <utility>
#include <vector>

#include "lib/js.h"
#include "lib/scan_result_js.h"
#include "lib/scan_stream.h"
#include "scanner/path_filter.h"
#include "scanner/scan.h"

namespace sorvex::binding {

namespace {

using scanner::ScanRequest;

// Arguments: dir, include, exclude, supported extensions[, scope folders].
ScanRequest ToScanRequest(napi_env env, napi_callback_info info, bool scoped) {
  // `scoped` sets both the number of arguments asked for and whether index 4 is read, so the two
  // must change together: the unscoped exports stop at args[3] and leave `scope_folders` as the
  // request default.
  js::Args args(env, info, scoped ? 5 : 4);
  ScanRequest request;
  request.dir = js::ToString(env, args[0]);
  request.include = js::ToStringArray(env, args[1]);
  request.exclude = js::ToStringArray(env, args[2]);
  request.supported_extensions = js::ToStringArray(env, args[3]);
  if (scoped) request.scope_folders = js::ToStringArray(env, args[4]);
  return request;
}

// The builder is itself the sink handed to the scan, so entries become JS objects in batches
// during the walk, and Finish() converts the last partial batch and adds the errors. The JS thread
// stays blocked until then.
napi_value ScanSync(napi_env env, napi_callback_info info, bool scoped) {
  return js::Guard(env, [&]() -> napi_value {
    const ScanRequest request = ToScanRequest(env, info, scoped);
    ScanResultJsBuilder builder(env);
    scanner::Scan(request, builder);
    return builder.Finish();
  });
}

// Arguments are converted before the worker starts, because Node-API values can't be read off the
// JS thread. A conversion error therefore leaves through the guard before any promise exists, not
// as a rejection.
napi_value ScanAsync(napi_env env, napi_callback_info info, bool scoped) {
  return js::Guard(env, [&]() -> napi_value {
    return RunStreamedScan(env, ToScanRequest(env, info, scoped));
  });
}

}  // namespace

napi_value ValidateGlobPattern(napi_env env, napi_callback_info info) {
  return js::Guard(env, [&]() -> napi_value {
    js::Args args(env, info, 1);
    // The verdict is returned as a plain boolean, without starting a scan.
    return js::Boolean(env, scanner::IsValidGlobPattern(js::ToString(env, args[0])));
  });
}

napi_value ScanDirectory(napi_env env, napi_callback_info info) { return ScanSync(env, info, false); }
napi_value ScanDirectoryScoped(napi_env env, napi_callback_info info) { return ScanSync(env, info, true); }
napi_value ScanDirectoryAsync(napi_env env, napi_callback_info info) { return ScanAsync(env, info, false); }
napi_value ScanDirectoryScopedAsync(napi_env env, napi_callback_info info) { return ScanAsync(env, info, true); }

}  // namespace sorvex::binding
