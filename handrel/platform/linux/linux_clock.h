#pragma once
// The system's clocks: CLOCK_MONOTONIC, CLOCK_REALTIME and nanosleep.

#include "platform/clock.h"

namespace handrel::x11 {

class LinuxClock : public platform::Clock {
 public:
  double monotonicNow() override;
  double wallNow() override;
  void sleepMicros(uint64_t micros) override;
};

}  // namespace handrel::x11
