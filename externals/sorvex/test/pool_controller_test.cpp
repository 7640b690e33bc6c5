// The worker-count controller's decisions, driven by a fake
// clock: every call takes the time explicitly.
#include <chrono>
#include <cmath>

#include <gtest/gtest.h>

#include "hasher/adaptive/controller.h"
#include "hasher/adaptive/adaptive_hasher.h"

namespace sorvex::hasher {
namespace {

using namespace std::chrono_literals;

// An 8-processor machine: min 1, max 7, initial 2.
class ControllerTest : public testing::Test {
 protected:
  void SetUp() override {
    // Eight processors give the limits 1 to 7 and two initial workers. The resource target starts
    // at the same two, so a test that leaves it alone sees no reason to scale.
    PoolConfig c = PoolConfig::ForProcessors(8);
    params_ = ControllerParams{c.min_workers, c.max_workers, c.initial_workers, 750ms};
    metrics_.resource_max_workers = c.initial_workers;
  }
  // One window: `files` completions of 1 MB, `length` long; returns the
  // decision's new count (if any).
  std::optional<uint64_t> Window(WorkerCountController& ctl, uint64_t files, std::chrono::milliseconds length) {
    for (uint64_t i = 0; i < files; ++i) ctl.AddCompletion(1000000);
    now_ += length;
    // The reduction check runs first and its result ends the call, because a reduction already
    // closes the window and starts a new one. Only without one is the ordinary window decision
    // tried.
    if (auto reduced = ctl.ReductionCheck(now_)) return reduced;
    return ctl.MaybeWindowDecision(now_);
  }

  ControllerParams params_;
  PoolMetrics metrics_;
  // The clock starts at the epoch, which is harmless because the tests only depend on differences
  // between the times they pass in.
  Clock::time_point now_{};
};

TEST(PoolConfigTest, WorkerLimitsFollowTheProcessorCount) {
  struct Case {
    long n;
    uint64_t max, initial;
  } cases[] = {{-1, 1, 1}, {0, 1, 1}, {1, 1, 1}, {2, 1, 1}, {3, 2, 2}, {8, 7, 2}, {64, 63, 2}};
  for (const auto& c : cases) {
    PoolConfig p = PoolConfig::ForProcessors(c.n);
    EXPECT_EQ(p.min_workers, 1u);
    EXPECT_EQ(p.max_workers, c.max) << c.n;
    EXPECT_EQ(p.initial_workers, c.initial) << c.n;
    EXPECT_EQ(p.window, 750ms);
  }
}

TEST_F(ControllerTest, NormalisesItsParameters) {
  struct Case {
    // A minimum of 0 becomes 1, and limits in the wrong order are exchanged: {3, 2, 1} gives the
    // range 2 to 3 and lifts the initial 1 to 2. With {0, 0, 5} the maximum ends at 1 while the
    // minimum stays 0, and the initial 5 is cut to 1.
    uint64_t min, max, initial, want_min, want_max, want_current;
  } cases[] = {
      {1, 7, 2, 1, 7, 2}, {0, 7, 2, 1, 7, 2}, {3, 2, 1, 2, 3, 2}, {1, 4, 9, 1, 4, 4}, {2, 4, 0, 2, 4, 2}, {0, 0, 5, 0, 1, 1},
  };
  for (const auto& c : cases) {
    WorkerCountController ctl(ControllerParams{c.min, c.max, c.initial, 750ms}, metrics_);
    EXPECT_EQ(ctl.min(), c.want_min);
    EXPECT_EQ(ctl.max(), c.want_max);
    EXPECT_EQ(ctl.current(), c.want_current);
  }
}

TEST_F(ControllerTest, FreshPoolKeepsItsTwoWorkers) {
  WorkerCountController ctl(params_, metrics_);
  metrics_.phase = 0;
  ctl.Start(now_);
  EXPECT_EQ(metrics_.phase.load(), static_cast<uint64_t>(Phase::kConverged));
  // An empty result means that the worker count does not change, not that no decision was made:
  // each of these windows still records a sample.
  for (int w = 0; w < 3; ++w) EXPECT_EQ(Window(ctl, 2, 800ms), std::nullopt);
  auto samples = metrics_.CopySamples();
  ASSERT_EQ(samples.size(), 3u);
  for (const auto& s : samples) {
    EXPECT_STREQ(s.decision, "keep_workers");
    EXPECT_STREQ(s.reason, "resource_target_matched");
    EXPECT_STREQ(s.phase, "Converged");
    EXPECT_EQ(s.workers, 2u);
    EXPECT_EQ(s.next_workers, 2u);
    EXPECT_EQ(s.window_duration_ms, 800u);
    EXPECT_EQ(s.files_completed, 2u);
    EXPECT_EQ(s.bytes_hashed, 2000000u);
    // Two files of 1,000,000 bytes in 0.8 seconds make 2.5 MB/s, with a megabyte counted as 10^6
    // bytes.
    EXPECT_DOUBLE_EQ(s.throughput_mbps, 2.0 / 0.8);
  }
  EXPECT_EQ(samples[2].sequence, 3u);
  EXPECT_DOUBLE_EQ(metrics_.throughput_mbps.load(), 2.5);
}

TEST_F(ControllerTest, GrowsOneWorkerPerWindowUpToTheClampedTarget) {
  WorkerCountController ctl(params_, metrics_);
  ctl.Start(now_);
  metrics_.resource_max_workers = 16;  // clamped to max 7
  EXPECT_EQ(ctl.Limit(), 7u);
  std::vector<uint64_t> counts;
  for (int w = 0; w < 8; ++w) {
    // A window needs at least as many completions as it has workers, so the number of files has to
    // grow with the count. With two files each time, the window with three workers would not
    // close.
    auto next = Window(ctl, ctl.current(), 750ms);
    if (next) counts.push_back(*next);
  }
  // From two workers, five windows reach 7, one step each. The other three windows find the target
  // met and return nothing.
  EXPECT_EQ(counts, (std::vector<uint64_t>{3, 4, 5, 6, 7}));
  auto samples = metrics_.CopySamples();
  ASSERT_EQ(samples.size(), 8u);
  for (int i = 0; i < 5; ++i) {
    EXPECT_STREQ(samples[i].decision, "increase_workers");
    EXPECT_STREQ(samples[i].reason, "resource_target_increased");
    EXPECT_EQ(samples[i].workers, 2u + i);
    EXPECT_EQ(samples[i].next_workers, 3u + i);
  }
  for (int i = 5; i < 8; ++i) EXPECT_STREQ(samples[i].decision, "keep_workers");
}

TEST_F(ControllerTest, LoweredTargetDropsStraightToTheLimit) {
  for (double n : {0.0, -3.0, std::nan("")}) {
    PoolMetrics metrics;
    metrics.resource_max_workers = 5;
    WorkerCountController ctl(ControllerParams{1, 7, 5, 750ms}, metrics);
    ctl.Start(now_);
    EXPECT_EQ(ctl.ReductionCheck(now_ + 10ms), std::nullopt);
    // Zero, a negative number and NaN all have to end as a target of 1, so a bad limit can't stop
    // every worker.
    metrics.resource_max_workers = std::max<uint64_t>(ToU64(n), 1);
    EXPECT_EQ(metrics.resource_max_workers.load(), 1u);
    ctl.AddCompletion(100);
    // Only 20ms of the 750ms window have passed and one file is done, yet the count falls from 5
    // to 1 in one step. Unlike growth, a reduction waits for neither the window nor its files.
    auto next = ctl.ReductionCheck(now_ + 20ms);
    ASSERT_EQ(next, 1u);
    EXPECT_EQ(ctl.current(), 1u);
    auto samples = metrics.CopySamples();
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_STREQ(samples[0].decision, "decrease_workers");
    EXPECT_STREQ(samples[0].reason, "resource_target_reduced");
    EXPECT_EQ(samples[0].workers, 5u);
    EXPECT_EQ(samples[0].next_workers, 1u);
    // The duration runs from Start, so the check at 10ms, which changed nothing, must not have
    // restarted the window.
    EXPECT_EQ(samples[0].window_duration_ms, 20u);
    EXPECT_EQ(samples[0].files_completed, 1u);
    EXPECT_EQ(ctl.window_files(), 0u) << "a new window starts";
    EXPECT_EQ(ctl.window_workers(), 1u);
  }
}

TEST_F(ControllerTest, WindowNeedsBothTimeAndFiles) {
  WorkerCountController ctl(params_, metrics_);
  ctl.Start(now_);
  ctl.AddCompletion(1);
  EXPECT_EQ(ctl.MaybeWindowDecision(now_ + 2s), std::nullopt) << "1 file < 2 workers";
  EXPECT_TRUE(metrics_.CopySamples().empty());
  ctl.AddCompletion(1);
  // The elapsed time is cut to whole milliseconds before it is compared, so 749.999ms counts as
  // 749 and is too short.
  EXPECT_EQ(ctl.MaybeWindowDecision(now_ + 749ms + 999us), std::nullopt) << "749 whole ms";
  EXPECT_TRUE(metrics_.CopySamples().empty());
  // The refused calls kept both the start time and the two files, so this one closes the window at
  // exactly 750ms.
  ctl.MaybeWindowDecision(now_ + 750ms);
  EXPECT_EQ(metrics_.CopySamples().size(), 1u);
}

TEST_F(ControllerTest, ThroughputBelowOneMillisecondIsZero) {
  // Below one whole millisecond the result is 0 instead of a huge or infinite rate. At 1ms,
  // 5,000,000 bytes are 5 MB in 0.001 seconds, which is 5000 MB/s.
  EXPECT_EQ(WorkerCountController::Throughput(5000000, 999us), 0.0);
  EXPECT_DOUBLE_EQ(WorkerCountController::Throughput(5000000, 1ms), 5000.0);
  EXPECT_DOUBLE_EQ(WorkerCountController::Throughput(750000000, 1500ms), 500.0);
  // A decrease at once after the window started records throughput 0.
  PoolMetrics metrics;
  metrics.resource_max_workers = 1;
  WorkerCountController ctl(ControllerParams{1, 7, 3, 750ms}, metrics);
  ctl.Start(now_);
  ctl.AddCompletion(1000000);
  ctl.ReductionCheck(now_ + 500us);
  EXPECT_EQ(metrics.CopySamples().at(0).throughput_mbps, 0.0);
}

TEST_F(ControllerTest, KeepsTheNewest32Samples) {
  WorkerCountController ctl(params_, metrics_);
  ctl.Start(now_);
  for (int w = 0; w < 40; ++w) Window(ctl, 2, 750ms);
  auto samples = metrics_.CopySamples();
  ASSERT_EQ(samples.size(), 32u);
  // Sequence numbers start at 1 and go on counting when old samples are dropped. Of 40 samples the
  // first 8 are gone, so the oldest one left is number 9.
  for (size_t i = 0; i < samples.size(); ++i) EXPECT_EQ(samples[i].sequence, 9 + i);
}

TEST_F(ControllerTest, QuietTicksRecordNothing) {
  WorkerCountController ctl(params_, metrics_);
  ctl.Start(now_);
  metrics_.throughput_mbps = 12.5;
  // The last call comes 4950ms after the start, several windows later. ReductionCheck alone must
  // neither close a window nor overwrite the throughput, which the 12.5 set above would reveal.
  for (int i = 0; i < 100; ++i) EXPECT_EQ(ctl.ReductionCheck(now_ + i * 50ms), std::nullopt);
  EXPECT_TRUE(metrics_.CopySamples().empty());
  EXPECT_EQ(metrics_.throughput_mbps.load(), 12.5);
}

TEST_F(ControllerTest, SamplesCarryTheJobGauges) {
  WorkerCountController ctl(params_, metrics_);
  ctl.Start(now_);
  // No pool runs here, so the test sets the gauges itself. The controller only copies them into
  // the sample.
  metrics_.queued_jobs = 17;
  metrics_.active_jobs = 2;
  Window(ctl, 2, 750ms);
  auto s = metrics_.CopySamples().at(0);
  EXPECT_EQ(s.queued_jobs, 17u);
  EXPECT_EQ(s.active_jobs, 2u);
}

}  // namespace
}  // namespace sorvex::hasher
