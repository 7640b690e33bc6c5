#include "lib/threadsafe_callback.h"

namespace sorvex::js::detail {

namespace {

void FinalizeTsfn(napi_env, void* finalize_data, void*) {
  auto* holder = static_cast<std::shared_ptr<TsfnState>*>(finalize_data);
  {
    std::lock_guard<std::mutex> lock((*holder)->mutex);
    (*holder)->tsfn = nullptr;
  }
  delete holder;
}

}  // namespace

std::shared_ptr<TsfnState> CreateTsfn(napi_env env, napi_value function, napi_threadsafe_function_call_js call_js) {
  napi_value resource_name = nullptr;
  napi_status status = napi_create_string_utf8(env, "sorvex_threadsafe_callback", NAPI_AUTO_LENGTH, &resource_name);
  if (status != napi_ok) Fail(status, "Create string utf8 in ThreadsafeFunction::create failed");
  auto state = std::make_shared<TsfnState>();
  auto* holder = new std::shared_ptr<TsfnState>(state);
  napi_threadsafe_function tsfn = nullptr;
  status = napi_create_threadsafe_function(env, function, nullptr, resource_name, /*max_queue_size=*/0,
                                           /*initial_thread_count=*/1, holder, &FinalizeTsfn, nullptr, call_js,
                                           &tsfn);
  if (status != napi_ok) {
    delete holder;
    Fail(status, "Create threadsafe function in ThreadsafeFunction::create failed");
  }
  state->tsfn = tsfn;
  return state;
}

bool CallAndRelease(TsfnState& state, void* data) {
  std::lock_guard<std::mutex> lock(state.mutex);
  if (state.tsfn == nullptr) return false;
  bool queued = false;
  if (data != nullptr) {
    queued = napi_call_threadsafe_function(state.tsfn, data, napi_tsfn_nonblocking) == napi_ok;
  }
  napi_threadsafe_function tsfn = state.tsfn;
  // Releasing may finalize the function on the JS thread, which takes this
  // mutex: forget the handle first, release while still holding the lock so
  // that the finalizer (which needs the lock) cannot run in between.
  state.tsfn = nullptr;
  napi_release_threadsafe_function(tsfn, napi_tsfn_release);
  return queued;
}

void InvokeNodeStyle(napi_env env, napi_value function, napi_value value) {
  napi_value undefined = nullptr;
  napi_value null_value = nullptr;
  if (napi_get_undefined(env, &undefined) != napi_ok || napi_get_null(env, &null_value) != napi_ok) return;
  napi_value argv[2] = {null_value, value};
  napi_status status = napi_call_function(env, undefined, function, 2, argv, nullptr);
  if (status != napi_ok) {
    bool pending = false;
    if (napi_is_exception_pending(env, &pending) == napi_ok && pending) {
      napi_value exception = nullptr;
      if (napi_get_and_clear_last_exception(env, &exception) == napi_ok) napi_fatal_exception(env, exception);
    }
  }
}

}  // namespace sorvex::js::detail
