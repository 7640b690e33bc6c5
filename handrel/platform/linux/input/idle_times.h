#pragma once
// When the user last did each kind of thing with the keyboard and mouse, from
// the raw input events the X server reports. Pure; the listener that feeds it
// is idle_listener.h.

#include <array>
#include <atomic>
#include <optional>

namespace handrel::linux_desktop {

// The platform event type of a raw key press or release: a modifier key's
// changes the modifier flags; any other key is a key down or up.
int eventTypeOfRawKey(bool press, bool modifierKey);
// The platform event type of a raw button press or release: buttons 1 and 3
// are the left and right buttons, 4 to 7 the wheel (a press is one scroll
// step; its release is no event), any other an other button.
std::optional<int> eventTypeOfRawButton(bool press, unsigned button);
// The platform event type of a raw pointer motion with these buttons held
// (bit n - 1 for button n): a drag of the left, right or other button, or a
// plain move.
int eventTypeOfRawMotion(unsigned heldButtons);

// The latest time of each event type, written by one thread and read by
// others. Times are seconds on one monotonic clock.
class LastEventTimes {
 public:
  // Recording starts at `start`, when the last input of any kind was
  // `idleAtStart` seconds old.
  LastEventTimes(double start, double idleAtStart);
  void record(int type, double now);
  // Seconds since the latest event of the type at `now`; for a type not seen
  // since the start, the idle time at the start plus the time since.
  double secondsSince(int type, double now) const;

 private:
  static constexpr size_t kTypes = 32;  // event type numbers are below this
  double floorOrigin_;                  // when the last input was, seen at the start
  std::array<std::atomic<double>, kTypes> last_;
};

}  // namespace handrel::linux_desktop
