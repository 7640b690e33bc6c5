/*
 * Keeps virtual time as one mutex-guarded microsecond count from which both clock readings derive;
 * sleeping and advancing alike add to it and then call the listeners.
 */
#include "platform/sim/sim_clock.h"

#include <cmath>

namespace handrel::sim {

uint64_t SimClock::nowMicros() {
  std::lock_guard lock(mutex_);
  return nowMicros_;
}

double SimClock::monotonicNow() { return static_cast<double>(nowMicros()) / 1e6; }

double SimClock::wallNow() { return wallStart_ + monotonicNow(); }

void SimClock::sleepMicros(uint64_t micros) { advanceMicros(micros); }

void SimClock::advance(double seconds) {
  advanceMicros(seconds > 0 ? static_cast<uint64_t>(std::llround(seconds * 1e6)) : 0);
}

void SimClock::advanceMicros(uint64_t micros) {
  double now;
  std::vector<std::function<void(double)>> listeners;
  {
    std::lock_guard lock(mutex_);
    nowMicros_ += micros;
    now = static_cast<double>(nowMicros_) / 1e6;
    // Copied so that listeners run after the lock is released; one that reads the clock or adds a
    // listener would otherwise deadlock.
    listeners = listeners_;
  }
  for (auto& listener : listeners) listener(now);
}

void SimClock::addListener(std::function<void(double)> listener) {
  std::lock_guard lock(mutex_);
  listeners_.push_back(std::move(listener));
}

}  // namespace handrel::sim
