// AdaptiveHasher: the native state of one NativeHasherPool -- a
// job queue, the controller thread "hash-controller" (which owns the
// workers), the pool metrics and the hash mode. Node-API free: the binding
// (src/lib/pool_binding.cpp) supplies each job's CompletionCallback.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "common/number.h"
#include "hasher/adaptive/controller.h"
#include "hasher/adaptive/metrics.h"
#include "hasher/adaptive/pool.h"
#include "hasher/compute/compute.h"

namespace sorvex::hasher {

struct PoolConfig {
  uint64_t min_workers = 1;
  uint64_t max_workers = 1;
  uint64_t initial_workers = 1;
  std::chrono::milliseconds window{750};

  // maxWorkers = max(n - 1, 1) with n below 1 taken as 1; initial = min(max, 2).
  static PoolConfig ForProcessors(long configured_processors);
  // ForProcessors(sysconf(_SC_NPROCESSORS_CONF)).
  static PoolConfig Default();
};

class AdaptiveHasher {
 public:
  // Starts the controller thread; throws std::runtime_error("failed to spawn
  // controller") when it cannot be created.
  explicit AdaptiveHasher(HashMode mode, const PoolConfig& config = PoolConfig::Default());
  // Pool shutdown: blocks until the controller and every worker
  // have ended; jobs still queued are answered with "pool shutting down".
  ~AdaptiveHasher();
  AdaptiveHasher(const AdaptiveHasher&) = delete;
  AdaptiveHasher& operator=(const AdaptiveHasher&) = delete;

  enum class SubmitStatus { kQueued, kShutdown };
  // compute_hash: queues one job (size converted to unsigned 64-bit here).
  // kShutdown ("hasher pool shutdown"): nothing was queued; the callback was
  // dropped undelivered.
  SubmitStatus Submit(std::string path, double size, double mtime_ms, std::unique_ptr<CompletionCallback> callback);

  // max(ToU64(n), 1) into resourceMaxWorkers.
  void SetResourceMaxWorkers(double n);

  MetricsSnapshot Metrics() { return TakeSnapshot(shared_->metrics); }
  PoolMetrics& metrics() { return shared_->metrics; }
  HashMode mode() const { return mode_; }

 private:
  HashMode mode_;
  std::shared_ptr<PoolShared> shared_;
  Sender<Job> jobs_tx_;
  Receiver<Job> jobs_rx_;
  NativeThread controller_;
};

}  // namespace sorvex::hasher
