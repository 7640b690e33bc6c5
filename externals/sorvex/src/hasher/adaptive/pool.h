// Hasher pool internals: jobs, completions, worker threads and
// the worker set PoolInner -- Node-API free.
#pragma once

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hasher/adaptive/channel.h"
#include "hasher/adaptive/metrics.h"
#include "hasher/compute/compute.h"

namespace sorvex::hasher {

using Clock = std::chrono::steady_clock;

inline constexpr std::chrono::milliseconds kPollInterval{50};
inline constexpr size_t kWorkerStackSize = 2 * 1024 * 1024;

// The one-shot completion callback of a job. Deliver() is called at most
// once (controller thread, or the JS thread for leftovers at shutdown);
// destroying an undelivered callback drops the job's answer.
class CompletionCallback {
 public:
  virtual ~CompletionCallback() = default;
  virtual void Deliver(HashResult result) = 0;
};

struct Job {
  std::string path;
  uint64_t expected_size = 0;
  double expected_mtime_ms = 0;
  bool prefix_name = false;
  Clock::time_point enqueued{};
  std::unique_ptr<CompletionCallback> callback;
};

struct Completion {
  Outcome outcome;
  std::chrono::nanoseconds queue_wait{0};
  std::chrono::nanoseconds compute{0};
  std::chrono::nanoseconds total{0};
  uint64_t bytes = 0;  // expected size on success, else 0
  std::unique_ptr<CompletionCallback> callback;
};

// Builds the hash result of an outcome and delivers it.
void Deliver(Completion completion);
// Answers a job that never ran with "pool shutting down" (queue wait = total =
// now - enqueue time, compute 0).
void AnswerShuttingDown(Job job, Clock::time_point now);

// State shared by the AdaptiveHasher, the controller and all workers
// (despawned, detached workers included), kept alive by shared_ptr.
struct PoolShared {
  PoolMetrics metrics;
  std::atomic<bool> controller_stop{false};
  // Alive counter: workers whose thread runs.
  std::atomic<uint64_t> alive{0};
  // Workers spawned whose thread has not yet counted itself alive. A fresh
  // pool (or one that just spawned) is not taken for one whose workers are
  // all gone while this is above 0.
  std::atomic<uint64_t> starting{0};
  std::mutex exit_mutex;
  std::condition_variable exit_cv;  // signalled when a worker ends

  bool NoLiveWorkers() const { return alive.load() == 0 && starting.load() == 0; }
};

// A named POSIX thread (names are limited to 15 bytes on Linux).
class NativeThread {
 public:
  NativeThread() = default;
  NativeThread(NativeThread&& other) noexcept : thread_(other.thread_), active_(other.active_) { other.active_ = false; }
  NativeThread& operator=(NativeThread&& other) noexcept;
  ~NativeThread();  // detaches a still-active thread

  // Returns false when the thread cannot be created. stack_size 0 = default.
  bool Start(std::string name, size_t stack_size, std::function<void()> body);
  void Join();
  void Detach();
  bool active() const { return active_; }

 private:
  pthread_t thread_{};
  bool active_ = false;
};

// PoolInner: the worker set, owned and used only by the controller thread.
class PoolInner {
 public:
  PoolInner(std::shared_ptr<PoolShared> shared, Sender<Completion> completions, Receiver<Job> jobs);
  ~PoolInner();

  // Spawns or despawns (newest first) until `target` handles; stores the
  // handle count into workerCount and currentWorkers.
  void SetWorkerCount(uint64_t target);
  // Stops and joins the workers, delivers completions they still sent (the
  // so that every job is answered exactly once), then
  // answers every job still queued with "pool shutting down".
  void ShutdownAll(Receiver<Completion>& completions);

  size_t worker_count() const { return workers_.size(); }

 private:
  struct WorkerHandle {
    NativeThread thread;
    std::shared_ptr<std::atomic<bool>> stop;
  };
  void SpawnWorker();
  void DespawnWorker();

  std::shared_ptr<PoolShared> shared_;
  Sender<Completion> completions_;
  Receiver<Job> jobs_;
  std::vector<WorkerHandle> workers_;
  uint64_t next_id_ = 0;
};

// The body of worker "hash-worker-<id>".
void RunWorker(uint64_t id, std::shared_ptr<PoolShared> shared, Sender<Completion> completions, Receiver<Job> jobs,
               std::shared_ptr<std::atomic<bool>> stop);

}  // namespace sorvex::hasher
