#include "hasher/adaptive/pool.h"

#include <string>
#include <utility>

#include "hasher/compute/multi.h"
#include "hasher/platform/platform.h"
#include "common/debug.h"

namespace sorvex::hasher {

void Deliver(Completion completion) {
  if (!completion.callback) return;
  completion.callback->Deliver(
      MakeHashResult(std::move(completion.outcome), completion.queue_wait, completion.compute, completion.total));
}

void AnswerShuttingDown(Job job, Clock::time_point now) {
  if (!job.callback) return;
  auto waited = now - job.enqueued;
  job.callback->Deliver(MakeHashResult(Outcome::Failure("pool shutting down"), waited, std::chrono::nanoseconds(0),
                                       waited));
}

// --- NativeThread ------------------------------------------------------------

namespace {

struct ThreadStart {
  std::string name;
  std::function<void()> body;
};

void* ThreadMain(void* arg) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(arg));
  platform::SetCurrentThreadName(start->name);
  // The bodies handle their own failures; nothing may escape a thread (it
  // would end the host process).
  try {
    start->body();
  } catch (...) {
  }
  return nullptr;
}

}  // namespace

NativeThread& NativeThread::operator=(NativeThread&& other) noexcept {
  if (this != &other) {
    if (active_) Detach();
    thread_ = other.thread_;
    active_ = other.active_;
    other.active_ = false;
  }
  return *this;
}

NativeThread::~NativeThread() {
  if (active_) Detach();
}

bool NativeThread::Start(std::string name, size_t stack_size, std::function<void()> body) {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  if (stack_size) pthread_attr_setstacksize(&attr, stack_size);
  auto* start = new ThreadStart{std::move(name), std::move(body)};
  int rc = pthread_create(&thread_, &attr, &ThreadMain, start);
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    delete start;
    return false;
  }
  active_ = true;
  return true;
}

void NativeThread::Join() {
  if (!active_) return;
  pthread_join(thread_, nullptr);
  active_ = false;
}

void NativeThread::Detach() {
  if (!active_) return;
  pthread_detach(thread_);
  active_ = false;
}

// --- worker --------------------------------------------------------------------

namespace {

void CountAlive(PoolShared& shared, bool started) {
  if (started) {
    uint64_t now_alive = shared.alive.fetch_add(1) + 1;
    shared.metrics.alive_workers.store(now_alive);
    SaturatingDecrement(shared.starting);
    return;
  }
  std::lock_guard<std::mutex> lock(shared.exit_mutex);
  SaturatingDecrement(shared.alive);
  shared.metrics.alive_workers.store(shared.alive.load());
  shared.exit_cv.notify_all();
}

}  // namespace

namespace {

// The jobs a worker holds in its lanes.
struct ActiveJob {
  Job job;
  Clock::time_point dequeued{};
  bool used = false;
};

}  // namespace

// Each worker runs its jobs in a MultiHasher: as many jobs at once as the
// CPU's MD5 kernel has lanes (see compute/md5_lanes.h), one at a time
// without a SIMD kernel. Every job still goes through the usual steps
// (taken: queuedJobs - 1, activeJobs + 1, "job start"; finished: counters,
// durations, one completion), and a worker told to stop finishes the jobs it
// holds before it ends. It takes more jobs only when they are already
// queued, so an idle pool still waits with 50 ms deadlines.
void RunWorker(uint64_t id, std::shared_ptr<PoolShared> shared, Sender<Completion> completions, Receiver<Job> jobs,
               std::shared_ptr<std::atomic<bool>> stop) {
  PoolMetrics& metrics = shared->metrics;
  const std::string area = "hash-worker-" + std::to_string(id);
  CountAlive(*shared, true);
  {
    MultiHasher lanes;
    std::vector<ActiveJob> slots(lanes.capacity());
    // Jobs finished in one round go to the controller together (one lock,
    // one wake-up), and jobs already queued are taken together.
    std::vector<Completion> outbox;
    std::vector<Job> intake;

    auto complete = [&](size_t slot, Outcome outcome) {
      ActiveJob& active = slots[slot];
      SaturatingDecrement(metrics.active_jobs);
      bool ok = outcome.kind == HashKind::kOk;
      if (ok) {
        metrics.completed_jobs.fetch_add(1);
        metrics.bytes_hashed.fetch_add(active.job.expected_size);
      } else {
        metrics.failed_jobs.fetch_add(1);
      }
      Clock::time_point finished = Clock::now();
      Completion completion;
      completion.queue_wait = active.dequeued - active.job.enqueued;
      completion.compute = finished - active.dequeued;
      completion.total = finished - active.job.enqueued;
      completion.bytes = ok ? active.job.expected_size : 0;
      completion.outcome = std::move(outcome);
      completion.callback = std::move(active.job.callback);
      active = ActiveJob();
      outbox.push_back(std::move(completion));
    };
    auto report = [&](size_t slot, Outcome outcome) {
      if (outcome.kind == HashKind::kOk) {
        debug::Log(area, [&] { return "ok hash=" + outcome.hash.substr(0, 8) + ".."; });
      } else {
        debug::Log(area, [&] { return std::string("err key=") + KindName(outcome.kind) + " msg=" + outcome.message; });
      }
      complete(slot, std::move(outcome));
    };
    // An internal fault (not a file error): every job the worker holds is
    // answered with "worker panic", and the worker goes on.
    auto panic = [&]() {
      debug::Log(area, [] { return std::string("panic"); });
      lanes.Abort();
      for (size_t slot = 0; slot < slots.size(); ++slot) {
        if (slots[slot].used) complete(slot, Outcome::Failure("worker panic"));
      }
    };
    auto begin = [&](Job job) {
      size_t slot = 0;
      while (slots[slot].used) ++slot;
      ActiveJob& active = slots[slot];
      active.used = true;
      active.dequeued = Clock::now();
      active.job = std::move(job);
      SaturatingDecrement(metrics.queued_jobs);
      metrics.active_jobs.fetch_add(1);
      try {
        debug::Log(area, [&] {
          return "job start path=" + active.job.path + " size=" + std::to_string(active.job.expected_size);
        });
        HashRequest request{active.job.path, active.job.expected_size, active.job.expected_mtime_ms,
                            active.job.prefix_name};
        if (auto ended = lanes.Start(slot, request)) report(slot, std::move(*ended));
      } catch (...) {
        panic();
      }
    };

    for (;;) {
      // The controller keeps receiving until every worker has ended
      // (ShutdownAll), so a send cannot fail while a worker runs.
      completions.SendAll(outbox);
      if (lanes.empty()) {
        if (stop->load()) break;
        Job job;
        RecvStatus status = jobs.RecvUntil(Clock::now() + kPollInterval, job);
        if (status == RecvStatus::kTimeout) {
          lanes.ReleaseIdleBuffers();  // an idle worker holds no read buffer
          continue;
        }
        if (status == RecvStatus::kDisconnected) break;
        begin(std::move(job));
      }
      while (!lanes.full() && !stop->load() && jobs.TryRecvUpTo(lanes.capacity() - lanes.active(), intake)) {
        for (Job& job : intake) begin(std::move(job));
        intake.clear();
      }
      if (lanes.empty()) continue;
      try {
        for (auto& finished : lanes.Step()) report(finished.tag, std::move(finished.outcome));
      } catch (...) {
        panic();
      }
    }
  }
  // Drop the channel ends before counting down, so that nothing of this
  // worker is left once the pool sees it gone.
  completions.Reset();
  jobs.Reset();
  CountAlive(*shared, false);
}

// --- PoolInner -------------------------------------------------------------------

PoolInner::PoolInner(std::shared_ptr<PoolShared> shared, Sender<Completion> completions, Receiver<Job> jobs)
    : shared_(std::move(shared)), completions_(std::move(completions)), jobs_(std::move(jobs)) {}

PoolInner::~PoolInner() {
  for (auto& worker : workers_) {
    worker.stop->store(true);
    worker.thread.Join();
  }
}

void PoolInner::SetWorkerCount(uint64_t target) {
  debug::Log("PoolInner::set_worker_count", [&] {
    return "current=" + std::to_string(workers_.size()) + " target=" + std::to_string(target);
  });
  while (workers_.size() < target) {
    size_t before = workers_.size();
    SpawnWorker();
    if (workers_.size() == before) break;  // the thread could not be created
  }
  while (workers_.size() > target) DespawnWorker();
  shared_->metrics.worker_count.store(workers_.size());
  shared_->metrics.current_workers.store(workers_.size());
}

void PoolInner::SpawnWorker() {
  uint64_t id = next_id_++;
  debug::Log("PoolInner::spawn_worker", [&] { return "id=" + std::to_string(id); });
  auto stop = std::make_shared<std::atomic<bool>>(false);
  WorkerHandle handle{NativeThread(), stop};
  shared_->starting.fetch_add(1);
  bool started = handle.thread.Start(
      "hash-worker-" + std::to_string(id), kWorkerStackSize,
      [id, shared = shared_, completions = completions_, jobs = jobs_, stop]() mutable {
        RunWorker(id, std::move(shared), std::move(completions), std::move(jobs), std::move(stop));
      });
  if (!started) {
    SaturatingDecrement(shared_->starting);
    debug::Log("PoolInner::spawn_worker", [] { return std::string("failed to spawn worker"); });
    return;
  }
  workers_.push_back(std::move(handle));
}

void PoolInner::DespawnWorker() {
  WorkerHandle handle = std::move(workers_.back());
  workers_.pop_back();
  debug::Log("PoolInner::despawn_worker", [&] { return "workers left=" + std::to_string(workers_.size()); });
  handle.stop->store(true);
  handle.thread.Detach();
}

void PoolInner::ShutdownAll(Receiver<Completion>& completions) {
  debug::Log("PoolInner::shutdown_all", [&] { return "n_workers=" + std::to_string(workers_.size()); });
  for (auto& worker : workers_) worker.stop->store(true);
  for (auto& worker : workers_) worker.thread.Join();
  workers_.clear();
  shared_->metrics.worker_count.store(0);
  // Despawned (detached) workers may still finish a job: wait until every
  // worker thread has ended, so none is left behind the pool.
  {
    std::unique_lock<std::mutex> lock(shared_->exit_mutex);
    shared_->exit_cv.wait(lock, [&] { return shared_->NoLiveWorkers(); });
  }
  // Completions sent after the controller stopped receiving: deliver them.
  Completion completion;
  while (completions.TryRecv(completion)) Deliver(std::move(completion));
  // Jobs still queued.
  Job job;
  while (jobs_.TryRecv(job)) {
    SaturatingDecrement(shared_->metrics.queued_jobs);
    shared_->metrics.failed_jobs.fetch_add(1);
    AnswerShuttingDown(std::move(job), Clock::now());
  }
}

}  // namespace sorvex::hasher
