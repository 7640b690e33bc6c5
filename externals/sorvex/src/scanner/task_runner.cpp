#include "scanner/task_runner.h"

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <iterator>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>
#include <type_traits>

#include "scanner/directory_reader.h"

namespace sorvex::scanner {

namespace {

// A task handed on keeps its storage for another directory unless it holds
// more than this (a huge directory's lists are freed at once).
constexpr size_t kMaxReusedBytes = 64 * 1024;

// The tasks in walk order that have not been handed on yet: a stack whose
// top is the next task in walk order. Used by the calling thread only.
class WalkOrder {
 public:
  explicit WalkOrder(std::vector<std::unique_ptr<DirectoryTask>> initial) : stack_(std::move(initial)) {}

  // Hands on every task that is read and next in walk order; stops at the
  // first one that is not read yet. The tasks handed on gather in
  // handed_on() to be reused.
  void HandOnReadTasks(ScanSink& sink) {
    while (!stack_.empty() && stack_.back()->read.load(std::memory_order_acquire)) {
      std::unique_ptr<DirectoryTask> task = std::move(stack_.back());
      stack_.pop_back();
      // The children first: other threads may be reading them, so they
      // must stay owned here even if the sink throws.
      for (auto& child : task->children) stack_.push_back(std::move(child));
      if (!task->entries.empty()) sink.AddEntries(task->entries);
      for (ScanError& error : task->errors) sink.AddError(std::move(error));
      if (task->StorageBytes() <= kMaxReusedBytes) handed_on_.push_back(std::move(task));
    }
  }

  std::vector<std::unique_ptr<DirectoryTask>>& handed_on() { return handed_on_; }

 private:
  std::vector<std::unique_ptr<DirectoryTask>> stack_;
  std::vector<std::unique_ptr<DirectoryTask>> handed_on_;
};

class TaskStack {
 public:
  TaskStack(const std::vector<DirectoryTask*>& initial, const std::string& root, PathFilter& filter,
            unsigned helpers)
      : waiting_(initial), root_(root), filter_(filter), helpers_wanted_(helpers) {}

  ~TaskStack() { JoinHelpers(); }

  // The calling thread's share; returns when every task has been read and
  // handed on.
  void Run(WalkOrder& order, ScanSink& sink) {
    DirectoryReader reader(root_, filter_);
    Work(reader, [&] { order.HandOnReadTasks(sink); }, &order.handed_on());
    JoinHelpers();
    if (failure_) std::rethrow_exception(failure_);
    order.HandOnReadTasks(sink);
  }

 private:
  void StartHelpers() {
    const unsigned count = helpers_wanted_;
    helpers_wanted_ = 0;
    helpers_.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
      PathFilter& filter = filters_.emplace_back(filter_);
      try {
        helpers_.emplace_back([this, &filter] {
          DirectoryReader reader(root_, filter);
          Work(reader, nullptr, nullptr);
        });
      } catch (const std::system_error&) {
        break;  // no thread to be had: the threads already running go on
      }
    }
  }

  // Takes and reads tasks until none is left. `between` (the calling
  // thread's only) runs before each wait and after each read, outside the
  // lock; the calling thread also wakes when another thread finished a
  // task, to run it. The tasks that `between` handed on (into
  // `handed_on`) are shared out to the readers, under the lock, to stand
  // for new subdirectories.
  template <class Between>
  void Work(DirectoryReader& reader, [[maybe_unused]] Between between,
            [[maybe_unused]] std::vector<std::unique_ptr<DirectoryTask>>* handed_on) {
    constexpr bool kCaller = !std::is_same_v<Between, std::nullptr_t>;
    std::unique_lock lock(mutex_);
    for (;;) {
      if constexpr (kCaller) {
        const uint64_t seen = reads_done_;
        if (!Attempt(lock, between)) break;
        std::move(handed_on->begin(), handed_on->end(), std::back_inserter(recycled_));
        handed_on->clear();
        caller_waiting_ = true;
        changed_.wait(lock, [&] { return !waiting_.empty() || reading_ == 0 || failure_ || reads_done_ != seen; });
        caller_waiting_ = false;
      } else {
        changed_.wait(lock, [&] { return !waiting_.empty() || reading_ == 0 || failure_; });
      }
      if (failure_ || (waiting_.empty() && reading_ == 0)) break;
      if (waiting_.empty()) continue;
      DirectoryTask* task = waiting_.back();
      waiting_.pop_back();
      ++reading_;
      reader.TakeSpares(recycled_);
      const bool ok = Attempt(lock, [&] { reader.Read(*task); });
      --reading_;
      ++reads_done_;
      if (!ok) break;
      // The children wait in the order they were opened, so the last one
      // is read next; then the task is handed over to walk order.
      const size_t children = task->children.size();
      for (auto& child : task->children) waiting_.push_back(child.get());
      const bool start_helpers = helpers_wanted_ > 0 && waiting_.size() >= 2;
      task->read.store(true, std::memory_order_release);
      if (children > 1 || (waiting_.empty() && reading_ == 0) || (!kCaller && caller_waiting_)) {
        changed_.notify_all();
      } else if (!waiting_.empty()) {
        changed_.notify_one();
      }
      // Only the calling thread gets here first (no helper runs yet), so
      // its filter is not in use while it is copied.
      if (start_helpers) StartHelpers();
    }
  }

  // Runs `step` without the lock; a failure is recorded, and every thread
  // woken to see it. Returns false when there is a failure.
  template <class Step>
  bool Attempt(std::unique_lock<std::mutex>& lock, Step&& step) {
    lock.unlock();
    std::exception_ptr failure;
    try {
      step();
    } catch (...) {
      failure = std::current_exception();
    }
    lock.lock();
    if (failure && !failure_) {
      failure_ = failure;
      changed_.notify_all();  // the other threads stop at their next wait
    }
    return !failure_;
  }

  void JoinHelpers() {
    for (std::thread& helper : helpers_) {
      if (helper.joinable()) helper.join();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<DirectoryTask*> waiting_;  // guarded by mutex_
  unsigned reading_ = 0;                 // guarded by mutex_
  uint64_t reads_done_ = 0;              // guarded by mutex_
  bool caller_waiting_ = false;          // guarded by mutex_
  std::exception_ptr failure_;           // guarded by mutex_
  std::vector<std::unique_ptr<DirectoryTask>> recycled_;  // guarded by mutex_; handed on, to reuse

  const std::string& root_;
  PathFilter& filter_;
  unsigned helpers_wanted_;        // guarded by mutex_; set to 0 by the first start
  std::list<PathFilter> filters_;  // the helpers' copies (stable addresses)
  std::vector<std::thread> helpers_;
};

}  // namespace

void RunTasks(std::vector<std::unique_ptr<DirectoryTask>> initial, const std::string& root, PathFilter& filter,
              unsigned helpers, ScanSink& sink) {
  std::vector<DirectoryTask*> waiting;
  for (auto& task : initial) waiting.push_back(task.get());
  WalkOrder order(std::move(initial));
  TaskStack stack(waiting, root, filter, helpers);
  stack.Run(order, sink);
}

}  // namespace sorvex::scanner
