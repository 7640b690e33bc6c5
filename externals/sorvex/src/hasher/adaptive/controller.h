// Worker-count controller -- Node-API free.
//
// WorkerCountController holds the decision rules and the measurement window;
// every call takes `now`, so tests drive it with a fake clock. The controller
// thread (RunController) feeds it completions and quiet ticks and applies its
// decisions with PoolInner::SetWorkerCount.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "hasher/adaptive/metrics.h"
#include "hasher/adaptive/pool.h"

namespace sorvex::hasher {

struct ControllerParams {
  uint64_t min_workers = 1;
  uint64_t max_workers = 1;
  uint64_t initial_workers = 1;
  std::chrono::milliseconds window{750};
};

class WorkerCountController {
 public:
  // Normalises the parameters (min >= 1, max >= min, min lowered to the
  // given max when above it, current = initial clamped into [min, max]).
  WorkerCountController(const ControllerParams& params, PoolMetrics& metrics);

  uint64_t min() const { return min_; }
  uint64_t max() const { return max_; }
  uint64_t current() const { return current_; }
  // clamp(max(resourceMaxWorkers, 1), min, max), read now.
  uint64_t Limit() const;

  // Phase "Converged" and a fresh window.
  void Start(Clock::time_point now);
  // A completion: files += 1, bytes += its byte count.
  void AddCompletion(uint64_t bytes);
  // Reduction check: when the limit is below current, records a
  // "decrease_workers" sample, drops current to the limit, starts a new
  // window and returns the new count.
  std::optional<uint64_t> ReductionCheck(Clock::time_point now);
  // Window decision, only when the window lasted >= the window duration and
  // holds >= files than its workers: records "increase_workers" or
  // "keep_workers", starts a new window; returns the new count if it changed.
  std::optional<uint64_t> MaybeWindowDecision(Clock::time_point now);

  // The window, for tests.
  uint64_t window_files() const { return files_; }
  uint64_t window_bytes() const { return bytes_; }
  uint64_t window_workers() const { return window_workers_; }

  // Throughput of a window: 0 below 1 ms, else bytes / 10^6 / seconds.
  static double Throughput(uint64_t bytes, std::chrono::nanoseconds elapsed);

 private:
  void NewWindow(Clock::time_point now);
  void Record(const char* decision, const char* reason, uint64_t next, Clock::time_point now);

  PoolMetrics& metrics_;
  uint64_t min_;
  uint64_t max_;
  uint64_t current_;
  std::chrono::milliseconds window_;
  Clock::time_point start_{};
  uint64_t files_ = 0;
  uint64_t bytes_ = 0;
  uint64_t window_workers_ = 0;
};

// The controller thread "hash-controller": starts the workers, delivers
// completions, applies decisions, and ends with PoolInner::ShutdownAll when
// the stop flag is seen at a quiet tick, when no worker is alive (nor
// starting), or when the completion queue is disconnected.
void RunController(PoolInner& inner, Receiver<Completion>& completions, PoolShared& shared,
                   const ControllerParams& params);

}  // namespace sorvex::hasher
