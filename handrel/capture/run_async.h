#pragma once
// Bounded waiting for work that must not run on the request thread.
//
// runAsync starts `operation` on a detached thread of its own (never the
// calling thread, never the main thread) and blocks the caller until the
// operation has finished or `boundSeconds` of real time have passed.
//
//  - finished in time: returns the operation's value, or throws a fresh
//    exception on the calling thread that carries the operation's error: a
//    HelperError with the same code and message, or for any other error a
//    PlatformError with the same description (what()), so the reply is the
//    one the operation's own exception would have given;
//  - not finished in time: throws HelperError "timeout" / "캡처 시간 초과".
//    The operation is not cancelled; when it ends later its outcome lands in
//    a completion that nobody reads any more and is dropped with it.
//
// Every call has its own completion, shared by the caller and the task, so a
// late outcome can never be taken for the result of a later call. Only plain
// values cross between the two threads: the exception object the operation
// threw stays on its thread and ends there.

#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/platform_error.h"
#include "wire/errors.h"

namespace handrel {

// A failed operation's error as a value: the code and message of a
// HelperError, or the description of any other error.
struct AsyncError {
  std::optional<std::string> code;  // set for a HelperError only
  std::string message;

  // The error of the exception being handled; call only inside a catch block.
  static AsyncError ofCurrentException() {
    try {
      throw;
    } catch (const HelperError& e) {
      return AsyncError{e.code, e.message};
    } catch (const std::exception& e) {
      return AsyncError{std::nullopt, e.what()};
    } catch (...) {
      return AsyncError{std::nullopt, errors::kUnknownDescription};
    }
  }

  // Throws a new exception carrying this error on the calling thread.
  [[noreturn]] void raise() const {
    if (code) throw HelperError(*code, message);
    throw platform::PlatformError(message);
  }
};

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
  void fail(AsyncError error) {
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
  // thrown as a new exception.
  T take() {
    std::lock_guard lock(mutex_);
    if (error_) error_->raise();
    return std::move(*value_);
  }

 private:
  std::mutex mutex_;
  std::condition_variable signal_;
  bool done_ = false;
  std::optional<T> value_;
  std::optional<AsyncError> error_;
};

template <typename T>
T runAsync(std::function<T()> operation, double boundSeconds) {
  auto completion = std::make_shared<Completion<T>>();
  std::thread([completion, operation = std::move(operation)]() {
    try {
      completion->succeed(operation());
    } catch (...) {
      completion->fail(AsyncError::ofCurrentException());
    }
  }).detach();
  if (!completion->waitFor(boundSeconds)) throw errors::timeout();
  return completion->take();
}

}  // namespace handrel
