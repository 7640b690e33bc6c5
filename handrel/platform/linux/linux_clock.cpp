/*
 * Turns the system clocks into seconds as a double, and sleeps for the full time asked even when
 * signals interrupt it.
 */
#include "platform/linux/linux_clock.h"

#include <cerrno>
#include <ctime>

namespace handrel::linux_desktop {
namespace {

double secondsOf(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

double LinuxClock::monotonicNow() { return secondsOf(CLOCK_MONOTONIC); }

double LinuxClock::wallNow() { return secondsOf(CLOCK_REALTIME); }

void LinuxClock::sleepMicros(uint64_t micros) {
  // 1500000 micros become 1 s and 500000000 ns; after EINTR, left holds the remainder and the loop
  // sleeps on.
  timespec left{static_cast<time_t>(micros / 1000000), static_cast<long>(micros % 1000000) * 1000};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace handrel::linux_desktop
