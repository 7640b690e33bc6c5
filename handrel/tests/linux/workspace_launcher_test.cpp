#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "platform/linux/workspace/launcher.h"
#include "platform/linux/workspace/x11_window_watch.h"
#include "wait_until.h"

namespace handrel::linux_desktop {
namespace {

// Counts the completions the launcher delivers, from any thread.
class Completions {
 public:
  Launcher::Completion next() {
    return [this](const platform::OpenOutcome& outcome) {
      std::lock_guard lock(mutex_);
      outcomes_.push_back(outcome);
      arrived_.notify_all();
    };
  }
  bool waitFor(size_t count) {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, std::chrono::seconds(30), [&] { return outcomes_.size() >= count; });
  }
  std::vector<platform::OpenOutcome> outcomes() {
    std::lock_guard lock(mutex_);
    return outcomes_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::vector<platform::OpenOutcome> outcomes_;
};

TEST(WorkspaceLauncher, JoinsTheWatchersOfFinishedLaunches) {
  Launcher launcher(5, x11WindowWatches());
  Completions completions;
  constexpr size_t kLaunches = 8;
  for (size_t i = 0; i < kLaunches; ++i) launcher.launch(LaunchCommand{{"true"}, ""}, false, completions.next());
  ASSERT_TRUE(completions.waitFor(kLaunches));
  // Each watcher ends right after its completion: none is kept once all ended.
  EXPECT_TRUE(testing::waitUntil([&] { return launcher.watchersHeld() == 0; }));
  for (const auto& outcome : completions.outcomes()) EXPECT_TRUE(outcome.pid || outcome.error);

  // The next launch starts from an empty list and keeps only its own watcher.
  launcher.launch(LaunchCommand{{"true"}, ""}, false, completions.next());
  EXPECT_LE(launcher.watchersHeld(), 1u);
  ASSERT_TRUE(completions.waitFor(kLaunches + 1));
  EXPECT_TRUE(testing::waitUntil([&] { return launcher.watchersHeld() == 0; }));
}

TEST(WorkspaceLauncher, AFailedStartCompletesAtOnceWithoutAWatcher) {
  Launcher launcher(5, x11WindowWatches());
  Completions completions;
  launcher.launch(LaunchCommand{{"handrel-test-no-such-program"}, ""}, false, completions.next());
  launcher.launch(LaunchCommand{{}, ""}, false, completions.next());
  auto outcomes = completions.outcomes();  // delivered before launch returned
  ASSERT_EQ(outcomes.size(), 2u);
  for (const auto& outcome : outcomes) {
    EXPECT_FALSE(outcome.pid);
    EXPECT_TRUE(outcome.error);
  }
  EXPECT_EQ(launcher.watchersHeld(), 0u);
}

}  // namespace
}  // namespace handrel::linux_desktop
