#include "scanner/task_runner.h"

#include <condition_variable>
#include <exception>
#include <list>
#include <mutex>
#include <system_error>
#include <thread>

#include "scanner/directory_reader.h"

namespace sorvex::scanner {

namespace {

class TaskStack final : public ChildTaskSink {
 public:
  TaskStack(const std::vector<DirectoryTask*>& initial, const std::string& root, PathFilter& filter,
            unsigned helpers, std::list<ScanEntries>& blocks)
      : waiting_(initial), root_(root), filter_(filter), helpers_wanted_(helpers), blocks_(blocks) {}

  ~TaskStack() { JoinHelpers(); }

  // The calling thread's share; returns when every task has been read.
  void Run() {
    DirectoryReader reader(root_, filter_, blocks_.emplace_back());
    Work(reader);
    JoinHelpers();
    if (failure_) std::rethrow_exception(failure_);
  }

  void Push(DirectoryTask& child) override {
    bool start_helpers = false;
    {
      std::lock_guard lock(mutex_);
      waiting_.push_back(&child);
      start_helpers = helpers_wanted_ > 0 && waiting_.size() >= 2;
    }
    available_.notify_one();
    // Only the calling thread can get here first (no helper runs yet), so
    // its filter is not in use while it is copied.
    if (start_helpers) StartHelpers();
  }

 private:
  void StartHelpers() {
    const unsigned count = helpers_wanted_;
    helpers_wanted_ = 0;
    helpers_.reserve(count);
    for (unsigned i = 0; i < count; ++i) {
      PathFilter& filter = filters_.emplace_back(filter_);
      ScanEntries& block = blocks_.emplace_back();
      try {
        helpers_.emplace_back([this, &filter, &block] {
          DirectoryReader reader(root_, filter, block);
          Work(reader);
        });
      } catch (const std::system_error&) {
        break;  // no thread to be had: the threads already running go on
      }
    }
  }

  void Work(DirectoryReader& reader) {
    std::unique_lock lock(mutex_);
    for (;;) {
      available_.wait(lock, [this] { return !waiting_.empty() || reading_ == 0 || failure_; });
      if (failure_ || waiting_.empty()) break;
      DirectoryTask* task = waiting_.back();
      waiting_.pop_back();
      ++reading_;
      lock.unlock();
      std::exception_ptr failure;
      try {
        reader.Read(*task, *this);
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      --reading_;
      if (failure && !failure_) failure_ = failure;
      if (failure_ || (waiting_.empty() && reading_ == 0)) available_.notify_all();
    }
  }

  void JoinHelpers() {
    for (std::thread& helper : helpers_) {
      if (helper.joinable()) helper.join();
    }
  }

  std::mutex mutex_;
  std::condition_variable available_;
  std::vector<DirectoryTask*> waiting_;  // guarded by mutex_
  unsigned reading_ = 0;                 // guarded by mutex_
  std::exception_ptr failure_;           // guarded by mutex_

  const std::string& root_;
  PathFilter& filter_;
  unsigned helpers_wanted_;        // touched by the calling thread only
  std::list<PathFilter> filters_;  // the helpers' copies (stable addresses)
  std::list<ScanEntries>& blocks_;  // one per thread
  std::vector<std::thread> helpers_;
};

}  // namespace

void RunTasks(const std::vector<DirectoryTask*>& initial, const std::string& root, PathFilter& filter,
              unsigned helpers, std::list<ScanEntries>& blocks) {
  TaskStack stack(initial, root, filter, helpers, blocks);
  stack.Run();
}

}  // namespace sorvex::scanner
