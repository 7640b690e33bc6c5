/*
 * Lets many one-shot JS callbacks share one thread-safe function, from its creation through
 * queuing to release. The JS thread registers a callback, any thread may queue its item, and the
 * JS thread then finishes the registration and calls the function. The shared state's mutex guards
 * the function pointer, which the finalizer nulls, while the pending count belongs to the JS
 * thread alone and decides whether the event loop is kept alive.
 */
#include "lib/threadsafe_callback.h"

namespace sorvex::js::detail {

namespace {

void FinalizeDispatcher(napi_env, void* finalize_data, void*) {
  auto* holder = static_cast<std::shared_ptr<DispatcherState>*>(finalize_data);
  {
    std::lock_guard<std::mutex> lock((*holder)->mutex);
    (*holder)->tsfn = nullptr;
  }
  // Deleted outside the locked block: this may be the last owner, and the mutex lives inside the
  // state it frees.
  delete holder;
}

}  // namespace

std::shared_ptr<DispatcherState> CreateDispatcher(napi_env env, napi_threadsafe_function_call_js call_js) {
  napi_value resource_name = nullptr;
  napi_status status = napi_create_string_utf8(env, "sorvex_threadsafe_callback", NAPI_AUTO_LENGTH, &resource_name);
  if (status != napi_ok) Fail(status, "Create string utf8 in ThreadsafeFunction::create failed");
  auto state = std::make_shared<DispatcherState>();
  // A heap-held share keeps the state alive until the finalizer runs, even if the dispatcher has
  // let go of its own.
  auto* holder = new std::shared_ptr<DispatcherState>(state);
  napi_threadsafe_function tsfn = nullptr;
  status = napi_create_threadsafe_function(env, nullptr, nullptr, resource_name, /*max_queue_size=*/0,
                                           /*initial_thread_count=*/1, holder, &FinalizeDispatcher, nullptr, call_js,
                                           &tsfn);
  if (status != napi_ok) {
    // No function was created, so its finalizer won't run to free the holder.
    delete holder;
    Fail(status, "Create threadsafe function in ThreadsafeFunction::create failed");
  }
  state->tsfn = tsfn;
  // A new thread-safe function starts out ref'ed, which would hold the process open with nothing
  // pending.
  napi_unref_threadsafe_function(env, tsfn);
  return state;
}

napi_ref RegisterCallback(napi_env env, DispatcherState& state, napi_value function) {
  napi_valuetype type = napi_undefined;
  napi_status status = napi_typeof(env, function, &type);
  // Node-API's thread-safe function creation answers a value that is not a
  // function with napi_invalid_arg; the shared function must answer alike.
  if (status == napi_ok && type != napi_function) status = napi_invalid_arg;
  if (status != napi_ok) Fail(status, "Create threadsafe function in ThreadsafeFunction::create failed");
  napi_ref ref = nullptr;
  status = napi_create_reference(env, function, 1, &ref);
  if (status != napi_ok) Fail(status, "Create threadsafe function in ThreadsafeFunction::create failed");
  // Counted only once the reference exists, so a failed registration leaves the count alone. Going
  // from 0 to 1 refs the function; 1 to 2 doesn't touch it.
  if (state.pending++ == 0) {
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.tsfn) napi_ref_threadsafe_function(env, state.tsfn);
  }
  return ref;
}

void FinishCallback(napi_env env, DispatcherState& state, napi_ref callback) {
  if (callback) napi_delete_reference(env, callback);
  // The check for zero keeps the unsigned count from wrapping round.
  if (state.pending > 0 && --state.pending == 0) {
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.tsfn) napi_unref_threadsafe_function(env, state.tsfn);
  }
}

bool Queue(DispatcherState& state, void* data) {
  // Held across the call too, so the finalizer can't retire the function between the null check
  // and its use. On false the caller still owns `data`.
  std::lock_guard<std::mutex> lock(state.mutex);
  if (state.tsfn == nullptr) return false;
  return napi_call_threadsafe_function(state.tsfn, data, napi_tsfn_nonblocking) == napi_ok;
}

void CloseDispatcher(DispatcherState& state) {
  std::lock_guard<std::mutex> lock(state.mutex);
  if (state.tsfn) napi_release_threadsafe_function(state.tsfn, napi_tsfn_release);
}

void InvokeNodeStyle(napi_env env, napi_value callback, napi_value value) {
  napi_value undefined = nullptr;
  napi_value null_value = nullptr;
  if (napi_get_undefined(env, &undefined) != napi_ok || napi_get_null(env, &null_value) != napi_ok) return;
  napi_value argv[2] = {null_value, value};
  napi_status status = napi_call_function(env, undefined, callback, 2, argv, nullptr);
  // The exception must be cleared before it is reported. A failure with none pending is dropped.
  if (status != napi_ok) {
    bool pending = false;
    if (napi_is_exception_pending(env, &pending) == napi_ok && pending) {
      napi_value exception = nullptr;
      if (napi_get_and_clear_last_exception(env, &exception) == napi_ok) napi_fatal_exception(env, exception);
    }
  }
}

}  // namespace sorvex::js::detail
