#include "platform/sim/sim_events.h"

namespace handrel::sim {

SimEvents::SimEvents(const Scene& scene, SimClock& clock) : clock_(clock) {
  const Json& cursor = objectOrEmpty(scene.root, "cursor");
  cursor_ = Point{numberOr(cursor, "x", 0), numberOr(cursor, "y", 0)};
  cursorReadable_ = boolOr(cursor, "readable", true);
}

std::optional<platform::EventSource> SimEvents::createSource(platform::EventSourceState) {
  std::lock_guard lock(mutex_);
  return platform::EventSource{nextSource_++};
}

std::optional<platform::Event> SimEvents::createMouseEvent(const std::optional<platform::EventSource>&, int type,
                                                           Point location, platform::MouseButton button) {
  platform::Event e;
  e.type = type;
  e.location = location;
  e.button = button;
  return e;
}

std::optional<platform::Event> SimEvents::createKeyboardEvent(const std::optional<platform::EventSource>&,
                                                              uint16_t keyCode, bool keyDown) {
  platform::Event e;
  e.type = keyDown ? platform::event_type::KeyDown : platform::event_type::KeyUp;
  e.keyCode = keyCode;
  e.keyDown = keyDown;
  return e;
}

std::optional<platform::Event> SimEvents::createScrollEvent(const std::optional<platform::EventSource>&,
                                                            platform::ScrollUnit unit, int32_t wheelCount,
                                                            int32_t wheel1, int32_t wheel2, int32_t wheel3) {
  platform::Event e;
  e.type = platform::event_type::ScrollWheel;
  e.scrollUnit = unit;
  e.wheelCount = wheelCount;
  e.wheel1 = wheel1;
  e.wheel2 = wheel2;
  e.wheel3 = wheel3;
  return e;
}

void SimEvents::record(const platform::Event& event, std::optional<int32_t> pid, platform::EventTap tap) {
  std::lock_guard lock(mutex_);
  if (event.type != platform::event_type::ScrollWheel && event.type != platform::event_type::KeyDown &&
      event.type != platform::event_type::KeyUp) {
    cursor_ = event.location;
  }
  posted_.push_back(PostedEvent{event, pid, tap, clock_.nowMicros()});
}

void SimEvents::post(const platform::Event& event, platform::EventTap tap) { record(event, std::nullopt, tap); }

void SimEvents::postToPid(const platform::Event& event, int32_t pid) {
  record(event, pid, platform::EventTap::Session);
}

std::optional<Point> SimEvents::cursorLocation() {
  std::lock_guard lock(mutex_);
  if (!cursorReadable_) return std::nullopt;
  return cursor_;
}

double SimEvents::secondsSinceLastEventType(platform::EventSourceState, int) { return 0; }

std::vector<PostedEvent> SimEvents::posted() {
  std::lock_guard lock(mutex_);
  return posted_;
}

}  // namespace handrel::sim
