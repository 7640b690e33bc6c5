/*
 * Decides how many hash workers run and passes finished jobs to their callbacks. RunController
 * loops over the completion queue: a finished job is added to the current window and delivered,
 * then the loop checks for a lowered limit and, if there is none, for a window decision. A changed
 * count reaches the pool through SetWorkerCount. The window state has no lock and belongs to the
 * controller loop, while the limit comes from an atomic in the metrics and can change between
 * calls.
 */
#include "hasher/adaptive/controller.h"

#include <algorithm>
#include <cassert>
#include <string>

#include "common/debug.h"

namespace sorvex::hasher {

WorkerCountController::WorkerCountController(const ControllerParams& params, PoolMetrics& metrics)
    : metrics_(metrics), window_(params.window) {
  min_ = std::max<uint64_t>(params.min_workers, 1);
  max_ = std::max<uint64_t>(params.max_workers, min_);
  // max_ was raised to min_ before min_ is lowered here, so the range given to clamp stays
  // ordered: min 4 with max 2 gives 2 to 4.
  if (min_ > params.max_workers) min_ = params.max_workers;
  current_ = std::clamp(params.initial_workers, min_, max_);
  window_workers_ = current_;
}

uint64_t WorkerCountController::Limit() const {
  assert(min_ <= max_ && "assertion failed: min <= max");
  return std::clamp<uint64_t>(std::max<uint64_t>(metrics_.resource_max_workers.load(), 1), min_, max_);
}

void WorkerCountController::Start(Clock::time_point now) {
  metrics_.phase.store(static_cast<uint64_t>(Phase::kConverged));
  NewWindow(now);
}

void WorkerCountController::NewWindow(Clock::time_point now) {
  start_ = now;
  files_ = 0;
  bytes_ = 0;
  window_workers_ = current_;
}

void WorkerCountController::AddCompletion(uint64_t bytes) {
  files_ = static_cast<uint32_t>(files_ + 1);  // the window's file count is 32-bit
  bytes_ += bytes;
}

double WorkerCountController::Throughput(uint64_t bytes, std::chrono::nanoseconds elapsed) {
  auto secs = std::chrono::duration_cast<std::chrono::seconds>(elapsed);
  double seconds = static_cast<double>(secs.count()) + static_cast<double>((elapsed - secs).count()) / 1e9;
  if (seconds < 0.001) return 0.0;
  // For example, 150,000,000 bytes in 750 ms give 150 / 0.75 = 200.
  return static_cast<double>(bytes) / 1000000.0 / seconds;
}

void WorkerCountController::Record(const char* decision, const char* reason, uint64_t next, Clock::time_point now) {
  auto elapsed = std::max(now - start_, Clock::duration::zero());
  double throughput = Throughput(bytes_, elapsed);
  metrics_.throughput_mbps.store(throughput);
  TuningSample sample;
  sample.phase = "Converged";
  sample.decision = decision;
  sample.reason = reason;
  sample.workers = current_;
  sample.next_workers = next;
  sample.window_duration_ms =
      static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
  sample.files_completed = files_;
  sample.bytes_hashed = bytes_;
  sample.throughput_mbps = throughput;
  metrics_.RecordSample(sample);
}

std::optional<uint64_t> WorkerCountController::ReductionCheck(Clock::time_point now) {
  uint64_t limit = Limit();
  if (limit >= current_) return std::nullopt;
  // Record reads current_ as the old count and NewWindow copies it as the new one, so the
  // assignment has to stay between them.
  Record("decrease_workers", "resource_target_reduced", limit, now);
  current_ = limit;
  NewWindow(now);
  return limit;
}

std::optional<uint64_t> WorkerCountController::MaybeWindowDecision(Clock::time_point now) {
  auto elapsed = std::max(now - start_, Clock::duration::zero());
  // Slow jobs stretch a window past its duration: with 750 ms and 3 workers, two files after 900
  // ms decide nothing, and the third file does.
  if (std::chrono::duration_cast<std::chrono::milliseconds>(elapsed) < window_ || files_ < window_workers_) {
    return std::nullopt;
  }
  uint64_t limit = Limit();
  std::optional<uint64_t> changed;
  // Growth is one worker per window, while a reduction goes straight to the limit: from 2 workers
  // to a limit of 5 takes three windows.
  if (current_ < limit) {
    Record("increase_workers", "resource_target_increased", current_ + 1, now);
    current_ += 1;
    changed = current_;
  } else {
    Record("keep_workers", "resource_target_matched", current_, now);
  }
  NewWindow(now);
  return changed;
}

void RunController(PoolInner& inner, Receiver<Completion>& completions, PoolShared& shared,
                   const ControllerParams& params) {
  WorkerCountController controller(params, shared.metrics);
  inner.SetWorkerCount(controller.current());
  controller.Start(Clock::now());
  debug::Log("controller", [&] { return "start mode=resource_target workers=" + std::to_string(controller.current()); });

  for (;;) {
    Completion completion;
    RecvStatus status = completions.RecvUntil(Clock::now() + kPollInterval, completion);
    if (status == RecvStatus::kDisconnected) break;
    if (status == RecvStatus::kTimeout) {
      // The stop flag is read only after a poll interval without a completion, so a steady flow of
      // results delays the exit.
      if (shared.controller_stop.load() || shared.NoLiveWorkers()) break;
      if (auto next = controller.ReductionCheck(Clock::now())) inner.SetWorkerCount(*next);
      continue;
    }
    // The byte count is read before the completion is moved away; a failed job still counts as a
    // file, with 0 bytes.
    controller.AddCompletion(completion.bytes);
    Deliver(std::move(completion));
    if (auto next = controller.ReductionCheck(Clock::now())) {
      inner.SetWorkerCount(*next);
      continue;
    }
    if (auto next = controller.MaybeWindowDecision(Clock::now())) inner.SetWorkerCount(*next);
  }
  inner.ShutdownAll(completions);
}

}  // namespace sorvex::hasher
