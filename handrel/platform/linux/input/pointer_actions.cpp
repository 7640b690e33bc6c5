/*
 * Translates mouse event types into X pointer actions and scroll deltas into counts of wheel
 * button presses. Both public functions work from their arguments alone and leave the sending to
 * the caller.
 */
#include "platform/linux/input/pointer_actions.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace handrel::linux_desktop {
namespace {

namespace type = platform::event_type;

unsigned xButton(platform::MouseButton button) {
  switch (button) {
    case platform::MouseButton::Right: return 3;
    case platform::MouseButton::Center: return 2;
    default: return 1;
  }
}

int linesOf(platform::ScrollUnit unit, int32_t delta) {
  double lines = std::abs(static_cast<double>(delta));
  if (unit == platform::ScrollUnit::Pixel && delta != 0) lines = std::max(1.0, std::round(lines / kPixelsPerLine));
  return static_cast<int>(std::min<double>(lines, kMaxWheelPresses));
}

}  // namespace

PointerAction pointerActionOf(int eventType, platform::MouseButton button) {
  switch (eventType) {
    case type::MouseMoved:
    case type::LeftMouseDragged:
    case type::RightMouseDragged:
    case type::OtherMouseDragged: return {PointerAction::Kind::Move};
    case type::LeftMouseDown: return {PointerAction::Kind::Press, 1};
    case type::LeftMouseUp: return {PointerAction::Kind::Release, 1};
    case type::RightMouseDown: return {PointerAction::Kind::Press, 3};
    case type::RightMouseUp: return {PointerAction::Kind::Release, 3};
    // Here the button argument decides, and anything but Right or Center counts as button 1.
    case type::OtherMouseDown: return {PointerAction::Kind::Press, xButton(button)};
    case type::OtherMouseUp: return {PointerAction::Kind::Release, xButton(button)};
    default: return {};
  }
}

std::vector<WheelPresses> wheelPressesOf(platform::ScrollUnit unit, int32_t wheel1, int32_t wheel2) {
  std::vector<WheelPresses> presses;
  if (int n = linesOf(unit, wheel1)) presses.push_back({wheel1 > 0 ? 4u : 5u, n});
  if (int n = linesOf(unit, wheel2)) presses.push_back({wheel2 > 0 ? 6u : 7u, n});
  return presses;
}

}  // namespace handrel::linux_desktop
