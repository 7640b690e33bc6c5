#pragma once
// Polling with a deadline, for what real applications and the window manager
// do a moment after they are asked.

#include <chrono>
#include <thread>

namespace handrel::testing {

// Calls `ready` (at least once) every `every` until it returns true, then
// returns true; false when `seconds` pass first. Generous deadlines suit a
// busy machine: a test that passes returns as soon as `ready` holds.
template <typename Ready>
bool waitUntil(Ready&& ready, double seconds = 30,
               std::chrono::milliseconds every = std::chrono::milliseconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!ready()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(every);
  }
  return true;
}

}  // namespace handrel::testing
