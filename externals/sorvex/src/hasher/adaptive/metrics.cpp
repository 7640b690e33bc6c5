/*
 * Keeps the tuning history and turns the live pool counters into one plain snapshot. The counters
 * are atomics read without a lock, while samples_mutex guards the sample deque for both append and
 * copy.
 */
#include "hasher/adaptive/metrics.h"

namespace sorvex::hasher {

const char* PhaseName(uint64_t phase) {
  switch (phase) {
    case 1: return "Refining";
    case 2: return "Converged";
    case 3: return "Probing";
    default: return "Ramping";
  }
}

// A failed exchange reloads current, so the zero test runs again before each retry and the count
// cannot wrap below 0.
void SaturatingDecrement(std::atomic<uint64_t>& value) {
  uint64_t current = value.load();
  while (current > 0 && !value.compare_exchange_weak(current, current - 1)) {
  }
}

void PoolMetrics::RecordSample(TuningSample sample) {
  // fetch_add returns the old value, so numbering starts at 1 and continues when old samples are
  // dropped: after 40 samples, 9 to 40 remain.
  sample.sequence = sequence.fetch_add(1) + 1;
  sample.queued_jobs = queued_jobs.load();
  sample.active_jobs = active_jobs.load();
  std::lock_guard<std::mutex> lock(samples_mutex);
  samples.push_back(sample);
  while (samples.size() > kMaxTuningSamples) samples.pop_front();
}

std::vector<TuningSample> PoolMetrics::CopySamples() {
  std::lock_guard<std::mutex> lock(samples_mutex);
  return std::vector<TuningSample>(samples.begin(), samples.end());
}

// Each counter is loaded separately, so fields can differ by a few jobs while workers run.
MetricsSnapshot TakeSnapshot(PoolMetrics& m) {
  MetricsSnapshot s;
  s.tuning_samples = m.CopySamples();
  s.min_workers = m.min_workers.load();
  s.max_workers = m.max_workers.load();
  s.initial_workers = m.initial_workers.load();
  s.worker_count = m.worker_count.load();
  s.alive_workers = m.alive_workers.load();
  s.active_jobs = m.active_jobs.load();
  s.queued_jobs = m.queued_jobs.load();
  s.completed_jobs = m.completed_jobs.load();
  s.failed_jobs = m.failed_jobs.load();
  s.bytes_hashed = m.bytes_hashed.load();
  s.current_workers = m.current_workers.load();
  s.resource_max_workers = m.resource_max_workers.load();
  if (s.resource_max_workers == 0) s.resource_max_workers = 1;
  s.phase = PhaseName(m.phase.load());
  s.throughput_mbps = m.throughput_mbps.load();
  s.process_io = ReadProcessIo();
  return s;
}

}  // namespace sorvex::hasher
