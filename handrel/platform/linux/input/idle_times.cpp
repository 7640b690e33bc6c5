/*
 * Maps raw keys, buttons and motion to platform event types, and stores the latest time of each
 * type in an array of atomics. NAN marks a type not seen yet, for which the time of the last input
 * before the start stands in.
 */
#include "platform/linux/input/idle_times.h"

#include <cmath>

#include "platform/events.h"

namespace handrel::linux_desktop {

namespace type = platform::event_type;

int eventTypeOfRawKey(bool press, bool modifierKey) {
  if (modifierKey) return type::FlagsChanged;
  return press ? type::KeyDown : type::KeyUp;
}

std::optional<int> eventTypeOfRawButton(bool press, unsigned button) {
  if (button >= 4 && button <= 7) return press ? std::optional<int>(type::ScrollWheel) : std::nullopt;
  if (button == 1) return press ? type::LeftMouseDown : type::LeftMouseUp;
  if (button == 3) return press ? type::RightMouseDown : type::RightMouseUp;
  return press ? type::OtherMouseDown : type::OtherMouseUp;
}

int eventTypeOfRawMotion(unsigned heldButtons) {
  if (heldButtons & 1u) return type::LeftMouseDragged;
  if (heldButtons & 4u) return type::RightMouseDragged;
  // 0x78 is bits 3 to 6, the places of buttons 4 to 7.
  const unsigned wheel = 0x78u;  // buttons 4 to 7 are never held
  if (heldButtons & ~(1u | 4u | wheel)) return type::OtherMouseDragged;
  return type::MouseMoved;
}

// With start 1000 and 30 seconds idle the origin is 970, so an unseen type asked about at 1010
// gives 40 seconds.
LastEventTimes::LastEventTimes(double start, double idleAtStart) : floorOrigin_(start - idleAtStart) {
  for (auto& t : last_) t.store(NAN, std::memory_order_relaxed);
}

void LastEventTimes::record(int eventType, double now) {
  // Types outside the array are ignored here, and secondsSince treats them as never seen.
  if (eventType >= 0 && static_cast<size_t>(eventType) < kTypes) last_[eventType].store(now, std::memory_order_relaxed);
}

double LastEventTimes::secondsSince(int eventType, double now) const {
  double last = NAN;
  if (eventType >= 0 && static_cast<size_t>(eventType) < kTypes) last = last_[eventType].load(std::memory_order_relaxed);
  return now - (std::isnan(last) ? floorOrigin_ : last);
}

}  // namespace handrel::linux_desktop
