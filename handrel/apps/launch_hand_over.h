#pragma once
// The meeting point of one launch: the launch completion (on a thread of the
// platform's choosing) stores the launched pid or an error and signals; the
// requesting thread waits for the signal with a bound and then reads the
// cells. Both sides hold the hand-over, so a completion that arrives after
// the wait has given up still finds it alive; what it stores then is never
// read.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace handrel {

class LaunchHandOver {
 public:
  // Stores the completion's values and signals once.
  void complete(int32_t pid, std::optional<std::string> error) {
    {
      std::lock_guard lock(mutex_);
      pid_ = pid;
      error_ = std::move(error);
      ++signals_;
    }
    signalled_.notify_all();
  }

  // Waits until signalled or until `seconds` have passed (real time),
  // consuming the signal when there is one.
  void waitFor(double seconds) {
    std::unique_lock lock(mutex_);
    auto bound = std::chrono::duration<double>(seconds > 0 ? seconds : 0);
    if (signalled_.wait_for(lock, bound, [&] { return signals_ > 0; })) --signals_;
  }

  int32_t pid() const {
    std::lock_guard lock(mutex_);
    return pid_;
  }
  std::optional<std::string> error() const {
    std::lock_guard lock(mutex_);
    return error_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable signalled_;
  int signals_ = 0;
  int32_t pid_ = 0;
  std::optional<std::string> error_;
};

}  // namespace handrel
