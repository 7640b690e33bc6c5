/*
 * Ends an async work item on the JS thread: the promise is resolved when error is null and
 * rejected otherwise, then the work item is deleted.
 */
#include "lib/async_work.h"

namespace sorvex::js::detail {

void SettleAsyncWork(napi_env env, napi_deferred deferred, napi_async_work work, napi_value value,
                     const ModuleError* error) {
  if (error == nullptr) {
    napi_status status = napi_resolve_deferred(env, deferred, value);
    if (status != napi_ok) ThrowToJs(env, status, "Resolve promise failed");
  } else {
    // A pending exception left by the failing step becomes the rejection value.
    napi_value reason = nullptr;
    bool pending = false;
    if (napi_is_exception_pending(env, &pending) == napi_ok && pending) {
      // Clearing the exception is needed as well as reading it, because Node-API refuses to settle
      // a promise while one is pending.
      napi_get_and_clear_last_exception(env, &reason);
    }
    if (reason == nullptr) reason = MakeError(env, error->status(), error->message());
    napi_status status = reason != nullptr ? napi_reject_deferred(env, deferred, reason) : napi_generic_failure;
    if (status != napi_ok) ThrowToJs(env, status, "Reject promise failed");
  }
  napi_status status = napi_delete_async_work(env, work);
  if (status != napi_ok) ThrowToJs(env, status, "Delete async work failed");
}

}  // namespace sorvex::js::detail
