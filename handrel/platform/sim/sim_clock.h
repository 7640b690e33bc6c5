#pragma once
// Virtual time. Sleeping advances the clock at once instead of blocking, so a
// long pause costs nothing and every reading is reproducible. Listeners hear
// of every advance (scheduled scene events hang off them).

#include <functional>
#include <mutex>
#include <vector>

#include "platform/clock.h"

namespace handrel::sim {

class SimClock : public platform::Clock {
 public:
  // `wallStart`: the wall-clock reading (Unix seconds) at virtual time 0.
  explicit SimClock(double wallStart = 1.7e9) : wallStart_(wallStart) {}

  double monotonicNow() override;
  double wallNow() override;
  void sleepMicros(uint64_t micros) override;

  // Advances virtual time (used for simulated answer delays).
  void advance(double seconds);
  void advanceMicros(uint64_t micros);
  // Virtual time in whole microseconds since the start.
  uint64_t nowMicros();
  // Called after every advance with the new time, on the advancing thread.
  void addListener(std::function<void(double now)> listener);

 private:
  std::mutex mutex_;
  uint64_t nowMicros_ = 0;  // integral, so sums of pauses stay exact
  double wallStart_;
  std::vector<std::function<void(double)>> listeners_;
};

}  // namespace handrel::sim
