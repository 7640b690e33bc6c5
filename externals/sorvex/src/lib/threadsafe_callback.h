// Callbacks into JS from background threads.
//
// A CallbackDispatcher owns ONE Node-API thread-safe function (unlimited
// queue) through which any number of one-shot JS callbacks are fired from
// any thread. It is created per owner (one per NativeHasherPool) rather than
// per callback: a thread-safe function per call costs ~15 us and ~1.5 KB of
// Node-side state (cleanup hook, uv_async handle), which made 1,000,000
// computeHash calls in one tick take 30 s and 1.6 GB; the observable
// behaviour is the same:
//   - each registered callback is called once, on the JS thread, with
//     this = undefined and (null, Convert(value));
//   - while at least one registered callback is pending, the thread-safe
//     function is ref'ed and keeps the event loop alive; with none pending it
//     is unref'ed (an idle pool does not hold the process open);
//   - an exception thrown by the callback is reported as the host's uncaught
//     exception (napi_fatal_exception);
//   - once the environment is closing, values are dropped silently, and a
//     delivery racing with environment teardown never touches a freed
//     thread-safe function.
//
//   // JS thread:
//   auto dispatcher = js::CallbackDispatcher<R, &RToJs>::Create(env);
//   auto cb = dispatcher->Register(env, js_function);   // throws if not a function
//   // any thread, at most once (dropping cb instead discards the callback):
//   std::move(cb).Deliver(R{...});
//   // JS thread, when the owner goes away (after the last Deliver/drop):
//   dispatcher->Close();
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "lib/js.h"

namespace sorvex::js {

namespace detail {

struct DispatcherState {
  std::mutex mutex;
  napi_threadsafe_function tsfn = nullptr;  // null once finalized
  size_t pending = 0;                       // JS thread only
};

// Creates the shared thread-safe function (unref'ed until a callback is
// registered). Throws "Create threadsafe function in ThreadsafeFunction::create
// failed" (or the "Create string utf8 ..." twin) on failure.
std::shared_ptr<DispatcherState> CreateDispatcher(napi_env env, napi_threadsafe_function_call_js call_js);
// JS thread: a new pending callback (ref's the function when it is the first).
napi_ref RegisterCallback(napi_env env, DispatcherState& state, napi_value function);
// JS thread: forgets a pending callback (unref's when it was the last).
void FinishCallback(napi_env env, DispatcherState& state, napi_ref callback);
// Any thread: queues `data`; false when not queued (closing or finalized).
bool Queue(DispatcherState& state, void* data);
// JS thread: releases the owner's hold on the thread-safe function.
void CloseDispatcher(DispatcherState& state);
// JS thread: calls `callback(null, value)`; a thrown exception becomes uncaught.
void InvokeNodeStyle(napi_env env, napi_value callback, napi_value value);

}  // namespace detail

template <class T, napi_value (*Convert)(napi_env, const T&)>
class CallbackDispatcher {
  struct Item {
    std::shared_ptr<detail::DispatcherState> state;
    napi_ref callback;
    std::optional<T> value;  // empty: the callback was dropped
  };

 public:
  // One registered callback; Deliver at most once, from any thread.
  class Pending {
   public:
    Pending(Pending&&) noexcept = default;
    Pending& operator=(Pending&&) = delete;
    ~Pending() { Send(std::nullopt); }

    void Deliver(T value) && { Send(std::optional<T>(std::move(value))); }

   private:
    friend class CallbackDispatcher;
    Pending(std::shared_ptr<detail::DispatcherState> state, napi_ref callback)
        : state_(std::move(state)), callback_(callback) {}

    void Send(std::optional<T> value) {
      if (!state_) return;
      auto* item = new Item{state_, callback_, std::move(value)};
      if (!detail::Queue(*state_, item)) delete item;  // environment closing: dropped
      state_.reset();
    }

    std::shared_ptr<detail::DispatcherState> state_;
    napi_ref callback_ = nullptr;
  };

  static std::unique_ptr<CallbackDispatcher> Create(napi_env env) {
    return std::unique_ptr<CallbackDispatcher>(new CallbackDispatcher(detail::CreateDispatcher(env, &CallJs)));
  }
  ~CallbackDispatcher() { Close(); }

  // JS thread. Throws "Create threadsafe function in
  // ThreadsafeFunction::create failed" (FunctionExpected) for a non-function.
  Pending Register(napi_env env, napi_value function) {
    return Pending(state_, detail::RegisterCallback(env, *state_, function));
  }

  // JS thread: releases the thread-safe function; deliveries already queued
  // still run.
  void Close() {
    if (state_) detail::CloseDispatcher(*state_);
    state_.reset();
  }

 private:
  explicit CallbackDispatcher(std::shared_ptr<detail::DispatcherState> state) : state_(std::move(state)) {}

  static void CallJs(napi_env env, napi_value, void*, void* data) {
    std::unique_ptr<Item> item(static_cast<Item*>(data));
    if (env == nullptr || !item) return;  // environment closing: drop silently
    napi_value callback = nullptr;
    if (napi_get_reference_value(env, item->callback, &callback) != napi_ok) callback = nullptr;
    detail::FinishCallback(env, *item->state, item->callback);
    if (!item->value || callback == nullptr) return;
    napi_value converted = nullptr;
    try {
      converted = Convert(env, *item->value);
    } catch (const ModuleError& e) {
      napi_value error = MakeError(env, e.status(), e.message());
      if (error) napi_fatal_exception(env, error);
      return;
    } catch (const std::exception& e) {
      napi_value error = MakeError(env, napi_generic_failure, e.what());
      if (error) napi_fatal_exception(env, error);
      return;
    }
    detail::InvokeNodeStyle(env, callback, converted);
  }

  std::shared_ptr<detail::DispatcherState> state_;
};

}  // namespace sorvex::js
