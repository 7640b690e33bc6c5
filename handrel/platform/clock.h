#pragma once
// Time as the core sees it. Every pause and every time reading of the core
// goes through this interface, so a simulated desktop can run on virtual time.
//
// Threads: the core calls it from its request thread, one call at a time.

#include <cstdint>

namespace handrel::platform {

class Clock {
 public:
  virtual ~Clock() = default;
  // Seconds on a monotonic clock with an arbitrary origin.
  virtual double monotonicNow() = 0;
  // Seconds since the Unix epoch (wall clock).
  virtual double wallNow() = 0;
  // Blocks the calling thread for the given number of microseconds (or, on
  // virtual time, advances the clock by that much).
  virtual void sleepMicros(uint64_t micros) = 0;
};

}  // namespace handrel::platform
