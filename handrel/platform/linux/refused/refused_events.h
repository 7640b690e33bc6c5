#pragma once
// Input that this desktop cannot synthesise: no event source or event can be
// created, posting does nothing, the pointer's place is unknown and no input
// has been seen.

#include "platform/events.h"

namespace handrel::linux_desktop {

class RefusedEvents : public platform::Events {
 public:
  std::optional<platform::EventSource> createSource(platform::EventSourceState) override { return std::nullopt; }
  std::optional<platform::Event> createMouseEvent(const std::optional<platform::EventSource>&, int, Point,
                                                  platform::MouseButton) override {
    return std::nullopt;
  }
  std::optional<platform::Event> createKeyboardEvent(const std::optional<platform::EventSource>&, uint16_t,
                                                     bool) override {
    return std::nullopt;
  }
  std::optional<platform::Event> createScrollEvent(const std::optional<platform::EventSource>&, platform::ScrollUnit,
                                                   int32_t, int32_t, int32_t, int32_t) override {
    return std::nullopt;
  }
  void post(const platform::Event&, platform::EventTap) override {}
  void postToPid(const platform::Event&, int32_t) override {}
  std::optional<Point> cursorLocation() override { return std::nullopt; }
  double secondsSinceLastEventType(platform::EventSourceState, int) override { return 0; }
};

}  // namespace handrel::linux_desktop
