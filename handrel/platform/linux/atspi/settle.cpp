/*
 * Polls a condition at a fixed interval until it holds or the shorter of two limits runs out.
 */
#include "platform/linux/atspi/settle.h"

#include <algorithm>
#include <thread>

namespace handrel::linux_desktop {

bool awaitSettled(const std::function<bool()>& holds, int deadlineMs, std::chrono::milliseconds limit) {
  constexpr std::chrono::milliseconds kPoll{8};
  auto bound = std::min<std::chrono::milliseconds>(limit, std::chrono::milliseconds(std::max(deadlineMs, 0)));
  auto end = std::chrono::steady_clock::now() + bound;
  for (;;) {
    if (holds()) return true;
    // No sleep starts that would pass the end, yet a deadline of 0 still checks once.
    if (std::chrono::steady_clock::now() + kPoll > end) return false;
    std::this_thread::sleep_for(kPoll);
  }
}

}  // namespace handrel::linux_desktop
