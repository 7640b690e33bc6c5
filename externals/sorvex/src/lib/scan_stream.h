// An asynchronous scan whose findings reach JS while the walk goes on.
//
// The walk runs on a host worker thread (a Node-API async work item) and
// hands full batches of entries to a queue, waking the JS thread through a
// thread-safe function; the JS thread turns each batch into entry objects
// of the result array at once and frees it. So a scan holds a few batches
// of native findings at a time instead of all of them beside their JS
// objects, and the conversion overlaps the walk. The completion step
// converts what is left (the last batch, the errors) and resolves the
// promise. Entries keep walk order; the result is the one a synchronous
// scan gives.
#pragma once

#include "lib/js.h"
#include "scanner/scan.h"

namespace sorvex::binding {

// Starts `request` on the host's worker pool; returns the promise of its
// scan result (rejected as lib/async_work.h describes).
napi_value RunStreamedScan(napi_env env, scanner::ScanRequest request);

}  // namespace sorvex::binding
