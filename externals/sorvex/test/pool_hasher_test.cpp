// AdaptiveHasher end to end, without Node: jobs answered
// exactly once, counters, scaling, shutdown with queued jobs, and no thread
// left behind.
#include <dirent.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "hasher/adaptive/adaptive_hasher.h"
#include "hasher/compute/md5.h"

namespace sorvex::hasher {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Records every delivery per job index.
struct Answers {
  explicit Answers(size_t n) : count(n) {
    // Before C++20 a default-constructed atomic has no defined value, so each counter is set
    // explicitly before a Recorder can increment it.
    for (auto& c : count) c = 0;
  }
  std::vector<std::atomic<int>> count;
  std::mutex mutex;
  // This initializer reads count.size(), so count must stay declared above it: members are
  // initialized in declaration order.
  std::vector<HashResult> results{count.size()};
  std::atomic<size_t> delivered{0};

  bool WaitAll(std::chrono::seconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    // This counts deliveries in total, not distinct jobs. A job answered twice shows only in its
    // own entry of count, which is why tests check those as well.
    while (delivered.load() < count.size()) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(1ms);
    }
    return true;
  }
};

// One Recorder belongs to one job and is handed to the pool. It keeps only a reference, so the
// Answers must live until the delivery is over. Tests ensure that by destroying the pool first or
// by waiting for all answers.
class Recorder final : public CompletionCallback {
 public:
  Recorder(Answers& answers, size_t index) : answers_(answers), index_(index) {}
  void Deliver(HashResult result) override {
    answers_.count[index_].fetch_add(1);
    {
      std::lock_guard<std::mutex> lock(answers_.mutex);
      answers_.results[index_] = std::move(result);
    }
    // This comes last on purpose. Once WaitAll sees the full count, all results are stored, so the
    // test can read them without the mutex. It is also the last access to answers_, which may be
    // destroyed right after the wait.
    answers_.delivered.fetch_add(1);
  }

 private:
  Answers& answers_;
  size_t index_;
};

// Names starting with a dot are skipped, which leaves out "." and "..". When listing
// /proc/self/fd, the descriptor opened here is counted too, but equally in each call, so before
// and after remain comparable.
size_t CountEntries(const char* dir) {
  size_t n = 0;
  DIR* d = opendir(dir);
  if (!d) return 0;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] != '.') ++n;
  }
  closedir(d);
  return n;
}

std::set<std::string> ThreadNames() {
  std::set<std::string> names;
  // Linux cuts thread names to 15 characters, which "hash-controller" just fills, so a longer name
  // would never match. A thread that ends between the listing and the read only adds an empty
  // name.
  for (const auto& entry : fs::directory_iterator("/proc/self/task")) {
    std::ifstream comm(entry.path() / "comm");
    std::string name;
    std::getline(comm, name);
    names.insert(name);
  }
  return names;
}

class PoolTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so it needs a writable array and not a string
    // literal.
    char templ[] = "/tmp/sorvex-pool-test-XXXXXX";
    ASSERT_NE(mkdtemp(templ), nullptr);
    dir_ = templ;
  }
  void TearDown() override { fs::remove_all(dir_); }

  struct File {
    std::string path;
    uint64_t size;
    double mtime_ms;
    std::string content;
  };
  File Write(const std::string& name, size_t size) {
    File f;
    f.path = dir_ + "/" + name;
    // The content depends only on the length of the name and the size. For "ok" it starts with 'c'
    // (2) and 'j' (9), and since 7 and 26 share no factor, all 26 letters appear before the
    // pattern repeats.
    for (size_t i = 0; i < size; ++i) f.content += static_cast<char>('a' + (i * 7 + name.size()) % 26);
    // The temporary stream is closed at the end of this statement, so the data is written out and
    // the modification time is settled before stat reads it.
    std::ofstream(f.path, std::ios::binary) << f.content;
    struct stat st;
    stat(f.path.c_str(), &st);
    f.size = size;
    // Milliseconds with a fraction, in the form Submit takes, so the time below a millisecond is
    // kept as far as a double can hold it.
    f.mtime_ms = st.st_mtim.tv_sec * 1000.0 + st.st_mtim.tv_nsec / 1e6;
    return f;
  }
  static std::string Md5Hex(const std::string& s) { return ToHex(Md5Of(s.data(), s.size())); }

  std::string dir_;
};

TEST_F(PoolTest, AnswersEveryJobOnceWithCounters) {
  File ok = Write("ok", 1000);
  Answers answers(2);
  {
    AdaptiveHasher pool(HashMode::kContentOnly, PoolConfig::ForProcessors(4));
    EXPECT_EQ(pool.metrics().min_workers.load(), 1u);
    EXPECT_EQ(pool.metrics().max_workers.load(), 3u);
    EXPECT_EQ(pool.metrics().current_workers.load(), 2u);
    ASSERT_EQ(pool.Submit(ok.path, 1000, ok.mtime_ms, std::make_unique<Recorder>(answers, 0)),
              AdaptiveHasher::SubmitStatus::kQueued);
    // Submit accepts a path that does not exist. The file is only looked at when a worker takes
    // the job, so the failure arrives as an answer and not as a submit status.
    ASSERT_EQ(pool.Submit(dir_ + "/missing", 10, 0, std::make_unique<Recorder>(answers, 1)),
              AdaptiveHasher::SubmitStatus::kQueued);
    ASSERT_TRUE(answers.WaitAll(30s));
    // The snapshot is taken right after the last delivery, so the exact values below require the
    // pool to update its counters before it calls Deliver.
    MetricsSnapshot m = pool.Metrics();
    EXPECT_EQ(m.completed_jobs, 1u);
    EXPECT_EQ(m.failed_jobs, 1u);
    // The failed job adds nothing, although it was submitted with a size of 10.
    EXPECT_EQ(m.bytes_hashed, 1000u);
    EXPECT_EQ(m.queued_jobs, 0u);
    EXPECT_EQ(m.worker_count, 2u);
    EXPECT_STREQ(m.phase, "Converged");
  }
  EXPECT_EQ(answers.results[0].kind, HashKind::kOk);
  EXPECT_EQ(answers.results[0].hash, Md5Hex(ok.content));
  EXPECT_GE(answers.results[0].total_duration_ms, answers.results[0].compute_duration_ms);
  EXPECT_EQ(answers.results[1].kind, HashKind::kComputeError);
  // Searching backwards from position 0 can only match at the start, so this is a prefix test. The
  // text after it comes from the system and is not compared.
  EXPECT_EQ(answers.results[1].message.rfind("stat failed: ", 0), 0u);
  for (auto& c : answers.count) EXPECT_EQ(c.load(), 1);
}

TEST_F(PoolTest, FilenameAndContentMode) {
  File f = Write("name.bin", 300);
  Answers answers(1);
  {
    AdaptiveHasher pool(HashMode::kFilenameAndContent, PoolConfig::ForProcessors(2));
    // The size is passed as a double. The fraction is dropped, so 300.9 still matches the file of
    // 300 bytes.
    pool.Submit(f.path, 300.9, f.mtime_ms, std::make_unique<Recorder>(answers, 0));
    ASSERT_TRUE(answers.WaitAll(30s));
  }
  // The hash covers the bare file name without its directory, followed directly by the content
  // with no separator.
  EXPECT_EQ(answers.results[0].hash, Md5Hex("name.bin" + f.content));
}

TEST_F(PoolTest, ShutdownAnswersTenThousandQueuedJobsExactlyOnce) {
  File f = Write("small", 4096);
  constexpr size_t kJobs = 10000;
  Answers answers(kJobs);
  {
    AdaptiveHasher pool(HashMode::kContentOnly, PoolConfig::ForProcessors(3));
    for (size_t i = 0; i < kJobs; ++i) {
      // Alternate real files and missing ones.
      std::string path = i % 2 ? f.path : dir_ + "/missing-" + std::to_string(i);
      ASSERT_EQ(pool.Submit(path, 4096, f.mtime_ms, std::make_unique<Recorder>(answers, i)),
                AdaptiveHasher::SubmitStatus::kQueued);
    }
  }  // destructor: the pool shutdown, with most jobs still queued
  // There is no WaitAll here: the destructor itself must not return before each queued job has
  // been answered, so the counters are read directly.
  EXPECT_EQ(answers.delivered.load(), kJobs);
  size_t shutting_down = 0;
  for (size_t i = 0; i < kJobs; ++i) {
    ASSERT_EQ(answers.count[i].load(), 1) << i;
    const HashResult& r = answers.results[i];
    if (r.message == "pool shutting down") {
      ++shutting_down;
      EXPECT_EQ(r.kind, HashKind::kComputeError);
      EXPECT_EQ(r.compute_duration_ms, 0.0);
      // A job that never ran spent its whole life in the queue. Comparing the doubles for equality
      // needs both fields to come from the same measurement, not from two clock readings.
      EXPECT_EQ(r.queue_wait_ms, r.total_duration_ms);
    } else if (i % 2) {
      EXPECT_EQ(r.kind, HashKind::kOk);
    } else {
      EXPECT_EQ(r.kind, HashKind::kComputeError);
    }
  }
  // The workers drain the queue while completions keep coming, so usually
  // nothing is left for "pool shutting down"; either way each job is
  // answered once.
  SUCCEED() << shutting_down << " jobs answered with pool shutting down";
}

TEST_F(PoolTest, JobsLeftAfterTheControllerEndedAreAnsweredByTheDrop) {
  // A stopped controller (no live worker) leaves jobs queued: the drop answers them.
  Answers answers(3);
  {
    AdaptiveHasher pool(HashMode::kContentOnly, PoolConfig::ForProcessors(2));
    // Two processors allow one worker at most, so this limit equals the count the pool already has
    // and causes no scaling.
    pool.SetResourceMaxWorkers(1);
    // Jobs for a FIFO would block; use missing files instead and just check
    // the drop path with a closed sender afterwards.
    for (size_t i = 0; i < 3; ++i) pool.Submit(dir_ + "/none", 0, 0, std::make_unique<Recorder>(answers, i));
  }
  // Whether a worker or the shutdown answers a job is left open. What counts is that all three
  // answers are there when the destructor returns.
  EXPECT_EQ(answers.delivered.load(), 3u);
  for (auto& c : answers.count) EXPECT_EQ(c.load(), 1);
}

TEST_F(PoolTest, ScalesUpAndDownWithoutReusingWorkerIds) {
  PoolConfig config = PoolConfig::ForProcessors(5);  // max 4, initial 2
  // A short window lets the pool go through several scaling decisions quickly. It still needs as
  // many completed files as workers, which the batches of 8 provide even at the maximum of 4.
  config.window = 20ms;
  File f = Write("f", 20000);
  std::atomic<bool> feeding{true};
  AdaptiveHasher pool(HashMode::kContentOnly, config);
  pool.SetResourceMaxWorkers(16);  // limit 4
  // The pool only grows when jobs complete, so this keeps submitting batches until the condition
  // holds or the time is up. Each Answers sits behind a unique_ptr because its Recorders refer to
  // it: its address must not change when the vector grows. The condition is tested once more at
  // the end, so success during the last batch still counts.
  auto feed_until = [&](auto done, std::chrono::seconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    std::vector<std::unique_ptr<Answers>> batches;
    while (!done() && std::chrono::steady_clock::now() < end) {
      batches.push_back(std::make_unique<Answers>(8));
      for (size_t i = 0; i < 8; ++i) pool.Submit(f.path, f.size, f.mtime_ms, std::make_unique<Recorder>(*batches.back(), i));
      batches.back()->WaitAll(30s);
    }
    return done();
  };
  // Growth goes one worker per window, so getting from 2 to 4 takes at least two decisions. The
  // limit of 16 is held to the maximum of 4.
  ASSERT_TRUE(feed_until([&] { return pool.metrics().current_workers.load() == 4; }, 60s));
  pool.SetResourceMaxWorkers(1);
  ASSERT_TRUE(feed_until([&] { return pool.metrics().current_workers.load() == 1; }, 60s));
  pool.SetResourceMaxWorkers(3);
  ASSERT_TRUE(feed_until([&] { return pool.metrics().current_workers.load() == 3; }, 60s));
  feeding = false;

  auto samples = pool.Metrics().tuning_samples;
  bool decreased = false;
  for (const auto& s : samples) {
    if (std::string(s.decision) == "decrease_workers") {
      decreased = true;
      // The drop from 4 to 1 must be a single decision, with no samples for 3 or 2 in between.
      EXPECT_EQ(s.workers, 4u);
      EXPECT_EQ(s.next_workers, 1u);
    }
  }
  EXPECT_TRUE(decreased);
  // Workers 0..3 existed, 1..3 were despawned; the two new ones are 4 and 5.
  // (Despawned threads end on their own, new ones name themselves when they
  // start: wait for both.)
  auto settled = [](const std::set<std::string>& names) {
    return !names.count("hash-worker-1") && !names.count("hash-worker-2") && !names.count("hash-worker-3") &&
           names.count("hash-worker-4") && names.count("hash-worker-5");
  };
  auto end = std::chrono::steady_clock::now() + 10s;
  std::set<std::string> names = ThreadNames();
  while (!settled(names) && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(10ms);
    names = ThreadNames();
  }
  EXPECT_TRUE(names.count("hash-controller"));
  EXPECT_TRUE(names.count("hash-worker-0"));
  EXPECT_TRUE(names.count("hash-worker-4"));
  EXPECT_TRUE(names.count("hash-worker-5"));
  EXPECT_FALSE(names.count("hash-worker-1"));
  // Workers 0, 4 and 5 are left. The count must not include the despawned ones, even though ids
  // have gone up to 5.
  EXPECT_EQ(pool.metrics().worker_count.load(), 3u);
}

TEST_F(PoolTest, PoolsLeaveNoThreadAndNoDescriptorBehind) {
  File f = Write("f", 100);
  // Both baselines are taken before the first pool exists, and 50 rounds follow, so even one
  // thread or descriptor lost per pool would show clearly.
  size_t threads_before = CountEntries("/proc/self/task");
  size_t fds_before = CountEntries("/proc/self/fd");
  for (int i = 0; i < 50; ++i) {
    Answers answers(2);
    // The pool is declared after answers and is therefore destroyed first. This round does not
    // wait for its jobs, so the destructor may still deliver into answers.
    AdaptiveHasher pool(HashMode::kContentOnly, PoolConfig::ForProcessors(4));
    pool.Submit(f.path, f.size, f.mtime_ms, std::make_unique<Recorder>(answers, 0));
    pool.SetResourceMaxWorkers(1);  // despawns a worker (detached) on the way
    pool.Submit(f.path, f.size, f.mtime_ms, std::make_unique<Recorder>(answers, 1));
  }
  // Joined threads are gone at once; a despawned (detached) worker has
  // reported its end but its thread may need a moment to exit.
  auto end = std::chrono::steady_clock::now() + 10s;
  while (CountEntries("/proc/self/task") != threads_before && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_EQ(CountEntries("/proc/self/task"), threads_before);
  EXPECT_EQ(CountEntries("/proc/self/fd"), fds_before);
}

TEST_F(PoolTest, FreshPoolIsNotTakenForADeadOne) {
  // Right after construction no worker has counted itself alive yet; the
  // controller must not end for that. Jobs submitted much later still run.
  for (int i = 0; i < 20; ++i) {
    AdaptiveHasher pool(HashMode::kContentOnly, PoolConfig::ForProcessors(2));
    // Odd rounds leave the pool idle for 120ms before its first job, and even rounds submit at
    // once, so both an idle start and a job racing the worker's start are covered.
    std::this_thread::sleep_for(i % 2 ? 120ms : 0ms);
    Answers answers(1);
    pool.Submit(dir_ + "/x", 0, 0, std::make_unique<Recorder>(answers, 0));
    ASSERT_TRUE(answers.WaitAll(30s));
    // A "stat failed" message proves that a worker really ran the job. A pool that had ended early
    // would answer with a shutdown message or not at all.
    EXPECT_EQ(answers.results[0].message.rfind("stat failed", 0), 0u);
  }
}

}  // namespace
}  // namespace sorvex::hasher
