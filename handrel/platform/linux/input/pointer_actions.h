#pragma once
// What the platform's mouse and scroll events are as X pointer actions.
// Pure; no X connection.
//
// Buttons: left 1, center 2, right 3. Moved and dragged events move the
// pointer (the buttons held make them drags); down and up events press and
// release a button at the event's location. The click state is not carried:
// X applications tell double clicks from the timing of the presses.
//
// Scrolling is wheel buttons, one press and release per line: wheel 1 (the
// vertical one) positive is up (button 4), negative down (5); wheel 2 (the
// horizontal one) positive is left (6), negative right (7). Pixel units are
// turned into lines of 10 pixels, rounded to the nearest line and at least
// one line for a movement that is not zero. At most kMaxWheelPresses per
// wheel and event.

#include <vector>

#include "platform/events.h"

namespace handrel::linux_desktop {

inline constexpr int kMaxWheelPresses = 1000;
inline constexpr double kPixelsPerLine = 10;

struct PointerAction {
  enum class Kind { Ignore, Move, Press, Release } kind = Kind::Ignore;
  unsigned button = 0;  // Press and Release
  bool operator==(const PointerAction&) const = default;
};

// The action of a mouse event type; Ignore for other types.
PointerAction pointerActionOf(int type, platform::MouseButton button);

struct WheelPresses {
  unsigned button = 0;
  int count = 0;
  bool operator==(const WheelPresses&) const = default;
};

// The wheel button presses of a scroll event, vertical first; wheels that do
// not move give none.
std::vector<WheelPresses> wheelPressesOf(platform::ScrollUnit unit, int32_t wheel1, int32_t wheel2);

}  // namespace handrel::linux_desktop
