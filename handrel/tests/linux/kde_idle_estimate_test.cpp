// Seconds since the last input from KWin's threshold notifications (idled
// after `threshold` without input, resumed at the next input) and the input
// this process posted.

#include <gtest/gtest.h>

#include <functional>

#include "platform/linux/kde/wayland/idle_estimate.h"

namespace handrel::linux_desktop {
namespace {

constexpr double kThreshold = 0.1, kStart = 100;

// One row: the notifications to replay into a fresh estimate, then the clock reading and the idle
// seconds expected at it.
struct Case {
  const char* what;
  std::function<void(IdleEstimate&)> events;
  double now;
  double expected;
};

TEST(KdeIdleEstimate, TurnsThresholdNotificationsIntoSeconds) {
  const Case cases[] = {
      {"nothing heard yet: counted from the watch's start", [](IdleEstimate&) {}, 103, 3},
      {"idled: the last input was a threshold before",
       [](IdleEstimate& e) { e.idled(100.1); }, 105, 5},
      {"idled after a resume", [](IdleEstimate& e) { e.resumed(101); e.idled(102.1); }, 110, 8},
      {"active: at most the threshold", [](IdleEstimate& e) { e.resumed(101); }, 104, kThreshold},
      {"active just now: the time since the resume",
       [](IdleEstimate& e) { e.resumed(101); }, 101.04, 0.04},
      {"posted while idle: the post is the last input",
       [](IdleEstimate& e) { e.idled(100.1); e.posted(103); }, 103.05, 0.05},
      {"posted before the idle notification: the notification rules",
       [](IdleEstimate& e) { e.posted(101); e.idled(101.1); }, 104, 3},
      {"posted before anything was heard", [](IdleEstimate& e) { e.posted(102); }, 103, 1},
      {"a clock behind the notification reads no negative time",
       [](IdleEstimate& e) { e.resumed(101); }, 100.9, 0},
  };
  for (const Case& c : cases) {
    // A new estimate for each row keeps one row's events out of the next.
    IdleEstimate estimate(kThreshold, kStart);
    c.events(estimate);
    // The tolerance absorbs rounding, since values such as 100.1 - 0.1 are not exact in binary.
    EXPECT_NEAR(estimate.secondsSince(c.now), c.expected, 1e-9) << c.what;
  }
}

}  // namespace
}  // namespace handrel::linux_desktop
