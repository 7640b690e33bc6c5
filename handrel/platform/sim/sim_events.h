#pragma once
// Simulated input. Every posted event is recorded with the virtual time of
// posting (and, when the scene names an events log, appended to that file as
// one JSON line); the pointer follows posted mouse events; event creation can
// be made to fail; idle times come from the scene and are reset by posting.
//
// Scene keys: "cursor", "input" (docs/scenes.md).

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/events.h"
#include "platform/sim/scene.h"
#include "platform/sim/sim_clock.h"

namespace handrel::sim {

// One posted event as recorded.
struct PostedEvent {
  platform::Event event;
  std::optional<int32_t> pid;  // absent: posted to a session tap
  platform::EventTap tap = platform::EventTap::Session;
  uint64_t atMicros = 0;       // virtual time of posting
};

// The events-log line of a posted event: {"t_us", "type", "x", "y",
// "button", "click_state", "flags", "key_code", "key_down", "unicode",
// "unit", "wheel_count", "wheels", "pid", "tap"}; "pid" is null for an event
// posted to a tap and "tap" null for one posted to a process.
Json postedEventJson(const PostedEvent& posted);

class SimEvents : public platform::Events {
 public:
  // Throws std::runtime_error when the scene's events log cannot be created.
  SimEvents(const Scene& scene, SimClock& clock);

  std::optional<platform::EventSource> createSource(platform::EventSourceState state) override;
  std::optional<platform::Event> createMouseEvent(const std::optional<platform::EventSource>& source, int type,
                                                  Point location, platform::MouseButton button) override;
  std::optional<platform::Event> createKeyboardEvent(const std::optional<platform::EventSource>& source,
                                                     uint16_t keyCode, bool keyDown) override;
  std::optional<platform::Event> createScrollEvent(const std::optional<platform::EventSource>& source,
                                                   platform::ScrollUnit unit, int32_t wheelCount, int32_t wheel1,
                                                   int32_t wheel2, int32_t wheel3) override;
  void post(const platform::Event& event, platform::EventTap tap) override;
  void postToPid(const platform::Event& event, int32_t pid) override;
  std::optional<Point> cursorLocation() override;
  // The scene's idle seconds of the type plus the virtual time elapsed, or
  // the virtual time since an event of the type was last posted (to a tap or
  // to a process). The source state is not distinguished.
  double secondsSinceLastEventType(platform::EventSourceState state, int type) override;

  // Every event posted so far, in posting order.
  std::vector<PostedEvent> posted();
  // Number of event creations asked for so far (failed ones included).
  int64_t creations();

 private:
  enum class Kind { Mouse, Keyboard, Scroll };
  // Counts a creation and tells whether it may succeed.
  bool allowCreation(Kind kind);
  void record(const platform::Event& event, std::optional<int32_t> pid, platform::EventTap tap);

  SimClock& clock_;
  std::mutex mutex_;
  Point cursor_;
  bool cursorReadable_ = true;
  bool sourceAvailable_ = true;
  int64_t nextSource_ = 1;
  std::vector<PostedEvent> posted_;
  std::string eventsLog_;  // empty: no log file
  std::set<Kind> failingKinds_;
  std::set<int64_t> failingCreations_;  // 1-based ordinals over all creations
  int64_t creations_ = 0;
  double defaultIdleSeconds_ = 3600;
  std::map<int, double> idleSeconds_;     // scene value per event type, at time 0
  std::map<int, uint64_t> lastPostedAt_;  // virtual micros of the latest post per type
};

}  // namespace handrel::sim
