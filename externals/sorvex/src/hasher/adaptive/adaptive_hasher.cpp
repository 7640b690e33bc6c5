/*
 * Feeds hash jobs from callers to a pool run by a controller thread. Submit wraps a request in a
 * Job and sends it down the jobs channel; the controller's PoolInner holds a receiving end of that
 * channel and the sending end of the completion channel, whose receiver goes to RunController.
 * Metrics and the stop flag live in PoolShared, which the hasher and the controller thread own
 * jointly.
 */
#include "hasher/adaptive/adaptive_hasher.h"

#include <unistd.h>

#include <stdexcept>

#include "common/debug.h"

namespace sorvex::hasher {

PoolConfig PoolConfig::ForProcessors(long configured_processors) {
  // sysconf returns -1 on failure, which is treated as one processor. Eight processors give at
  // most 7 workers and 2 at the start; one or two give 1 and 1.
  uint64_t n = configured_processors < 1 ? 1 : static_cast<uint64_t>(configured_processors);
  PoolConfig config;
  config.min_workers = 1;
  config.max_workers = n > 1 ? n - 1 : 1;
  config.initial_workers = std::min<uint64_t>(config.max_workers, 2);
  return config;
}

PoolConfig PoolConfig::Default() { return ForProcessors(sysconf(_SC_NPROCESSORS_CONF)); }

AdaptiveHasher::AdaptiveHasher(HashMode mode, const PoolConfig& config)
    : mode_(mode), shared_(std::make_shared<PoolShared>()) {
  debug::Log("AdaptiveHasher::new", [&] {
    return "min=" + std::to_string(config.min_workers) + " max=" + std::to_string(config.max_workers) +
           " initial=" + std::to_string(config.initial_workers);
  });
  auto [jobs_tx, jobs_rx] = Channel<Job>::Create();
  auto [done_tx, done_rx] = Channel<Completion>::Create();
  jobs_tx_ = std::move(jobs_tx);
  // Copied, not moved: the destructor needs its own receiving end to drain jobs left in the queue.
  jobs_rx_ = jobs_rx;

  PoolMetrics& m = shared_->metrics;
  m.min_workers.store(config.min_workers);
  m.max_workers.store(config.max_workers);
  m.initial_workers.store(config.initial_workers);
  m.current_workers.store(config.initial_workers);
  m.resource_max_workers.store(config.initial_workers);
  m.phase.store(static_cast<uint64_t>(Phase::kConverged));

  ControllerParams params{config.min_workers, config.max_workers, config.initial_workers, config.window};
  bool started = controller_.Start(
      "hash-controller", 0,
      [shared = shared_, inner = std::make_shared<PoolInner>(shared_, std::move(done_tx), std::move(jobs_rx)),
       done_rx = std::move(done_rx), params]() mutable {
        RunController(*inner, done_rx, *shared, params);
        // PoolInner and the receiving end of the completion queue go with
        // this thread.
        inner.reset();
        done_rx.Reset();
      });
  if (!started) {
    // The destructor does not run when the constructor throws, so the sending end is closed here.
    jobs_tx_.Reset();
    throw std::runtime_error("failed to spawn controller");
  }
  debug::Log("AdaptiveHasher::new", [] { return std::string("controller started"); });
}

AdaptiveHasher::~AdaptiveHasher() {
  debug::Log("AdaptiveHasher::drop", [] { return std::string("shutting down"); });
  // The stop flag and the closed channel must come before Join, which waits for the controller to
  // end.
  shared_->controller_stop.store(true);
  jobs_tx_.Reset();
  controller_.Join();
  // Jobs still queued after the join are answered here, so their callers are not left waiting.
  Job job;
  while (jobs_rx_.TryRecv(job)) AnswerShuttingDown(std::move(job), Clock::now());
  debug::Log("AdaptiveHasher::drop", [] { return std::string("done"); });
}

AdaptiveHasher::SubmitStatus AdaptiveHasher::Submit(std::string path, double size, double mtime_ms,
                                                    std::unique_ptr<CompletionCallback> callback) {
  debug::Log("NativeHasherPool::compute_hash", [&] {
    return "path=" + path + " size=" + debug::Double(size) + " mtime=" + debug::Double(mtime_ms);
  });
  Job job;
  job.path = std::move(path);
  job.expected_size = ToU64(size);
  job.expected_mtime_ms = mtime_ms;
  job.prefix_name = mode_ == HashMode::kFilenameAndContent;
  job.enqueued = Clock::now();
  job.callback = std::move(callback);
  if (!jobs_tx_) return SubmitStatus::kShutdown;
  PoolMetrics& m = shared_->metrics;
  // Counted before Send, because another thread may take the job as soon as it is queued; a
  // refused send takes the count back.
  m.queued_jobs.fetch_add(1);
  if (auto returned = jobs_tx_.Send(std::move(job))) {
    SaturatingDecrement(m.queued_jobs);
    m.failed_jobs.fetch_add(1);
    return SubmitStatus::kShutdown;
  }
  return SubmitStatus::kQueued;
}

void AdaptiveHasher::SetResourceMaxWorkers(double n) {
  // Zero, negative values, NaN and fractions below 1 all become 1, while 2.9 becomes 2. No upper
  // limit is applied here.
  shared_->metrics.resource_max_workers.store(std::max<uint64_t>(ToU64(n), 1));
}

}  // namespace sorvex::hasher
