#pragma once
// Synthesised input: events are created by the backend (creation may fail),
// filled in by the core as plain values, and posted.
//
// Threads: the core makes one call at a time, from its request thread (at
// start-up, before that thread exists, from the main thread), while the
// main thread runs the workspace's main loop; so no call may wait for that
// loop. Threads a backend keeps of its own guard what they share with
// these calls.

#include <cstdint>
#include <optional>
#include <string>

#include "values/geometry.h"

namespace handrel::platform {

// Event type numbers of the platform.
namespace event_type {
inline constexpr int LeftMouseDown = 1, LeftMouseUp = 2, RightMouseDown = 3, RightMouseUp = 4,
                     MouseMoved = 5, LeftMouseDragged = 6, RightMouseDragged = 7, KeyDown = 10,
                     KeyUp = 11, FlagsChanged = 12, ScrollWheel = 22, OtherMouseDown = 25,
                     OtherMouseUp = 26, OtherMouseDragged = 27;
}
enum class MouseButton : int { Left = 0, Right = 1, Center = 2 };
enum class EventTap : int { Hid = 0, Session = 1, AnnotatedSession = 2 };
enum class EventSourceState : int { Private = -1, CombinedSession = 0, HidSystem = 1 };
enum class ScrollUnit : int { Pixel = 0, Line = 1 };

// A created event. The core sets the fields it needs, then posts it.
struct Event {
  int type = 0;
  Point location;                 // mouse and scroll events
  MouseButton button = MouseButton::Left;
  int64_t clickState = 0;         // integer field 1 of mouse events
  uint64_t flags = 0;             // modifier flag mask
  uint16_t keyCode = 0;           // keyboard events
  bool keyDown = false;           // keyboard events
  std::u16string unicode;         // keyboard events: text the event types
  ScrollUnit scrollUnit = ScrollUnit::Line;
  int32_t wheelCount = 0;
  int32_t wheel1 = 0, wheel2 = 0, wheel3 = 0;
};

// The fields a backend's create calls fill; the rest keep their defaults.
inline Event mouseEvent(int type, Point location, MouseButton button) {
  Event e;
  e.type = type;
  e.location = location;
  e.button = button;
  return e;
}
inline Event keyboardEvent(uint16_t keyCode, bool keyDown) {
  Event e;
  e.type = keyDown ? event_type::KeyDown : event_type::KeyUp;
  e.keyCode = keyCode;
  e.keyDown = keyDown;
  return e;
}
inline Event scrollEvent(ScrollUnit unit, int32_t wheelCount, int32_t wheel1, int32_t wheel2, int32_t wheel3) {
  Event e;
  e.type = event_type::ScrollWheel;
  e.scrollUnit = unit;
  e.wheelCount = wheelCount;
  e.wheel1 = wheel1;
  e.wheel2 = wheel2;
  e.wheel3 = wheel3;
  return e;
}

// An event source made by the backend; events are created from it.
struct EventSource {
  int64_t id = 0;
};

class Events {
 public:
  virtual ~Events() = default;
  // A new event source with the given state; absent when it cannot be made.
  virtual std::optional<EventSource> createSource(EventSourceState state) = 0;
  // Event creation; absent when the platform refuses. `source` may be absent.
  virtual std::optional<Event> createMouseEvent(const std::optional<EventSource>& source, int type,
                                                Point location, MouseButton button) = 0;
  virtual std::optional<Event> createKeyboardEvent(const std::optional<EventSource>& source,
                                                   uint16_t keyCode, bool keyDown) = 0;
  virtual std::optional<Event> createScrollEvent(const std::optional<EventSource>& source,
                                                 ScrollUnit unit, int32_t wheelCount, int32_t wheel1,
                                                 int32_t wheel2, int32_t wheel3) = 0;
  // Announces a text about to be typed as Unicode keyboard events, in order,
  // so that the backend can prepare the keys it needs in advance. Only a
  // hint: the events that follow may differ. Does nothing unless a backend
  // needs it.
  virtual void prepareText(const std::u16string& text) { (void)text; }
  // Posts an event to a tap of the session, or directly to a process.
  virtual void post(const Event& event, EventTap tap) = 0;
  virtual void postToPid(const Event& event, int32_t pid) = 0;
  // Where the pointer is now (global top-left coordinates); absent when no
  // event can be created to read it.
  virtual std::optional<Point> cursorLocation() = 0;
  // Seconds since the last event of a type, in the given source state.
  virtual double secondsSinceLastEventType(EventSourceState state, int type) = 0;
};

}  // namespace handrel::platform
