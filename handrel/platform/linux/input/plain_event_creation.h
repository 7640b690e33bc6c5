#pragma once
// Event creation for the Linux desktops' input services, which never refuse
// it: an event is a plain value that the core fills in and posts, and the
// source it is made from changes nothing.

#include "platform/events.h"

namespace handrel::linux_desktop {

class PlainEventCreation : public platform::Events {
 public:
  std::optional<platform::Event> createMouseEvent(const std::optional<platform::EventSource>&, int type,
                                                  Point location, platform::MouseButton button) final {
    return platform::mouseEvent(type, location, button);
  }
  std::optional<platform::Event> createKeyboardEvent(const std::optional<platform::EventSource>&, uint16_t keyCode,
                                                     bool keyDown) final {
    return platform::keyboardEvent(keyCode, keyDown);
  }
  std::optional<platform::Event> createScrollEvent(const std::optional<platform::EventSource>&,
                                                   platform::ScrollUnit unit, int32_t wheelCount, int32_t wheel1,
                                                   int32_t wheel2, int32_t wheel3) final {
    return platform::scrollEvent(unit, wheelCount, wheel1, wheel2, wheel3);
  }
};

}  // namespace handrel::linux_desktop
