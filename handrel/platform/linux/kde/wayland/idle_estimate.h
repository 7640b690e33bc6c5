#pragma once
// Seconds since the last input, from threshold notifications: the
// compositor says "idled" once no input came for `threshold` seconds, and
// "resumed" at the next input (ext_idle_notifier_v1 has no query of the
// time itself).
//
//   idle (the last notification was "idled" at t): the last input was at
//     t - threshold, or later when this process posted input since;
//   active ("resumed" at r, or input posted at p): the last input lies within
//     the last `threshold` seconds and after max(r, p); the answer is its
//     upper bound, min(now - max(r, p), threshold): never short by more
//     than `threshold`;
//   before any notification: no input was seen since the watch began, and
//     the answer counts from then (or from the last input posted): the idle
//     time before the watch began cannot be known.
//
// Pure: times are seconds on one monotonic clock; not thread-safe (the
// caller guards it).

#include <optional>

namespace handrel::linux_desktop {

class IdleEstimate {
 public:
  IdleEstimate(double threshold, double watchStart) : threshold_(threshold), start_(watchStart) {}

  void idled(double at);
  void resumed(double at);
  // Input this process sent (it resets the compositor's idle time too).
  void posted(double at);
  double secondsSince(double now) const;

 private:
  double threshold_;
  double start_;
  std::optional<double> idledAt_, resumedAt_, postedAt_;
};

}  // namespace handrel::linux_desktop
