#pragma once
// Seconds on the steady clock, for the deadlines and pauses of GNOME input.

#include <chrono>

namespace handrel::linux_desktop {

inline double steadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace handrel::linux_desktop
