#pragma once
// Bounded waiting for work that must not run on the request thread.
//
// runAsync starts `operation` on a detached thread of its own (never the
// calling thread, never the main thread) and blocks the caller until the
// operation has finished or `boundSeconds` of real time have passed.
//
//  - finished in time: returns the operation's value, or rethrows the
//    exception it threw, unchanged (a HelperError keeps its code);
//  - not finished in time: throws HelperError "timeout" / "캡처 시간 초과".
//    The operation is not cancelled; when it ends later its outcome lands in
//    a completion that nobody reads any more and is dropped with it.
//
// Every call has its own completion, shared by the caller and the task, so a
// late outcome can never be taken for the result of a later call.

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "wire/errors.h"

namespace handrel {

// The cell and signal one call shares with its task: filled once by the
// task, read once by the caller after a successful wait.
template <typename T>
class Completion {
 public:
  void succeed(T value) {
    std::lock_guard lock(mutex_);
    value_.emplace(std::move(value));
    done_ = true;
    signal_.notify_all();
  }
  void fail(std::exception_ptr error) {
    std::lock_guard lock(mutex_);
    error_ = std::move(error);
    done_ = true;
    signal_.notify_all();
  }
  // True when the outcome arrived within the bound.
  bool waitFor(double seconds) {
    std::unique_lock lock(mutex_);
    return signal_.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return done_; });
  }
  // The outcome after a successful wait: the value, or the stored error
  // rethrown.
  T take() {
    std::lock_guard lock(mutex_);
    if (error_) std::rethrow_exception(error_);
    return std::move(*value_);
  }

 private:
  std::mutex mutex_;
  std::condition_variable signal_;
  bool done_ = false;
  std::optional<T> value_;
  std::exception_ptr error_;
};

template <typename T>
T runAsync(std::function<T()> operation, double boundSeconds) {
  auto completion = std::make_shared<Completion<T>>();
  std::thread([completion, operation = std::move(operation)]() {
    try {
      completion->succeed(operation());
    } catch (...) {
      completion->fail(std::current_exception());
    }
  }).detach();
  if (!completion->waitFor(boundSeconds)) throw errors::timeout();
  return completion->take();
}

}  // namespace handrel
