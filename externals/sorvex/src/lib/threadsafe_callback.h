// Callbacks from background threads (Part 7.1, "Callbacks from background
// threads"): a one-shot JS callback that any thread may fire once.
//
//   // JS thread (inside a js::Guard body):
//   auto cb = js::ThreadsafeCallback<MyResult, &MyResultToJs>::Create(env, args[3]);
//   // any thread, later, at most once:
//   std::move(cb).Deliver(MyResult{...});
//
// Create wraps the function in a Node-API thread-safe function (unlimited
// queue, initial thread count 1), which keeps the event loop alive until the
// value has been delivered or the callback dropped. On the JS thread the value
// is converted with Convert(env, const T&) and the function is called with
// this = undefined and (null, converted). An exception thrown by the JS
// function is reported as the host's uncaught exception
// (napi_fatal_exception). Dropping an undelivered callback releases the
// thread-safe function without calling it. When the environment is closing,
// values are dropped silently; the callback tolerates the thread-safe
// function being finalized by the environment's teardown.
#pragma once

#include <memory>
#include <mutex>
#include <utility>

#include "lib/js.h"

namespace sorvex::js {

namespace detail {

// Shared between the callback object and the thread-safe function's
// finalizer, so that a delivery racing with environment teardown never
// touches a freed thread-safe function.
struct TsfnState {
  std::mutex mutex;
  napi_threadsafe_function tsfn = nullptr;  // null once released or finalized
};

// Creates the thread-safe function (messages of Part 7.1 on failure).
std::shared_ptr<TsfnState> CreateTsfn(napi_env env, napi_value function, napi_threadsafe_function_call_js call_js);
// Calls (if `data` is not null) and releases; returns false when the value was
// not queued (closing or already finalized): the caller then frees `data`.
bool CallAndRelease(TsfnState& state, void* data);
// Calls `function(null, value)` and reports a thrown exception as uncaught.
void InvokeNodeStyle(napi_env env, napi_value function, napi_value value);

}  // namespace detail

template <class T, napi_value (*Convert)(napi_env, const T&)>
class ThreadsafeCallback {
 public:
  static ThreadsafeCallback Create(napi_env env, napi_value function) {
    return ThreadsafeCallback(detail::CreateTsfn(env, function, &CallJs));
  }

  ThreadsafeCallback(ThreadsafeCallback&&) noexcept = default;
  ThreadsafeCallback& operator=(ThreadsafeCallback&& other) noexcept {
    if (this != &other) {
      Drop();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ~ThreadsafeCallback() { Drop(); }

  // Any thread, at most once.
  void Deliver(T value) && {
    if (!state_) return;
    auto* data = new T(std::move(value));
    if (!detail::CallAndRelease(*state_, data)) delete data;
    state_.reset();
  }

 private:
  explicit ThreadsafeCallback(std::shared_ptr<detail::TsfnState> state) : state_(std::move(state)) {}

  void Drop() {
    if (state_) detail::CallAndRelease(*state_, nullptr);
    state_.reset();
  }

  static void CallJs(napi_env env, napi_value function, void* /*context*/, void* data) {
    std::unique_ptr<T> value(static_cast<T*>(data));
    if (env == nullptr || function == nullptr || !value) return;  // closing: drop silently
    napi_value converted = nullptr;
    try {
      converted = Convert(env, *value);
    } catch (const ModuleError& e) {
      ThrowToJs(env, e.status(), e.message());
      return;
    } catch (const std::exception& e) {
      ThrowToJs(env, napi_generic_failure, e.what());
      return;
    }
    detail::InvokeNodeStyle(env, function, converted);
  }

  std::shared_ptr<detail::TsfnState> state_;
};

}  // namespace sorvex::js
