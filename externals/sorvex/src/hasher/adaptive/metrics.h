// Pool metrics and process I/O counters -- Node-API free.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace sorvex::hasher {

enum class Phase : uint64_t { kRamping = 0, kRefining = 1, kConverged = 2, kProbing = 3 };
// "Ramping", "Refining", "Converged", "Probing"; any other value -> "Ramping".
const char* PhaseName(uint64_t phase);

inline constexpr size_t kMaxTuningSamples = 32;

struct TuningSample {
  uint64_t sequence = 0;
  const char* phase = "Converged";
  const char* decision = "";
  const char* reason = "";
  uint64_t workers = 0;
  uint64_t next_workers = 0;
  uint64_t window_duration_ms = 0;
  uint64_t files_completed = 0;
  uint64_t bytes_hashed = 0;
  double throughput_mbps = 0;
  uint64_t queued_jobs = 0;
  uint64_t active_jobs = 0;
};

// Shared by the JS thread, the controller and every worker of one pool.
struct PoolMetrics {
  std::atomic<uint64_t> min_workers{1};
  std::atomic<uint64_t> max_workers{1};
  std::atomic<uint64_t> initial_workers{1};
  std::atomic<uint64_t> worker_count{0};
  std::atomic<uint64_t> alive_workers{0};
  std::atomic<uint64_t> active_jobs{0};
  std::atomic<uint64_t> queued_jobs{0};
  std::atomic<uint64_t> completed_jobs{0};
  std::atomic<uint64_t> failed_jobs{0};
  std::atomic<uint64_t> bytes_hashed{0};
  std::atomic<uint64_t> current_workers{0};
  std::atomic<uint64_t> resource_max_workers{1};
  std::atomic<uint64_t> phase{static_cast<uint64_t>(Phase::kConverged)};
  std::atomic<double> throughput_mbps{0.0};
  std::atomic<uint64_t> sequence{0};

  std::mutex samples_mutex;
  std::deque<TuningSample> samples;  // oldest first, at most kMaxTuningSamples

  // Appends a sample with the next sequence number and the current
  // queuedJobs/activeJobs gauges; drops the oldest beyond 32.
  void RecordSample(TuningSample sample);
  std::vector<TuningSample> CopySamples();
};

// Subtracts 1 unless the value is 0 (compare-and-swap loop).
void SaturatingDecrement(std::atomic<uint64_t>& value);

// Disk I/O totals of the whole process. Linux: read_bytes/write_bytes of
// /proc/self/io; macOS: proc_pid_rusage (RUSAGE_INFO_V4). Unsupported (false,
// zeros) when they cannot be read.
struct ProcessIo {
  bool byte_counters_supported = false;
  uint64_t read_bytes_total = 0;
  uint64_t write_bytes_total = 0;
};
ProcessIo ReadProcessIo();

// One getMetrics() snapshot, fields in the order of the metrics object.
struct MetricsSnapshot {
  uint64_t min_workers, max_workers, initial_workers, worker_count, alive_workers, active_jobs, queued_jobs,
      completed_jobs, failed_jobs, bytes_hashed, current_workers, resource_max_workers;
  const char* phase;
  double throughput_mbps;
  std::vector<TuningSample> tuning_samples;
  ProcessIo process_io;
};
MetricsSnapshot TakeSnapshot(PoolMetrics& metrics);

}  // namespace sorvex::hasher
