#pragma once
// The system's clocks: CLOCK_MONOTONIC, CLOCK_REALTIME and nanosleep.

#include "platform/clock.h"

namespace handrel::linux_desktop {

class LinuxClock : public platform::Clock {
 public:
  double monotonicNow() override;
  double wallNow() override;
  void sleepMicros(uint64_t micros) override;
};

}  // namespace handrel::linux_desktop
