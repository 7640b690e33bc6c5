#pragma once
// Simulated input: events are recorded with the virtual time of posting; the
// pointer follows posted mouse events.
//
// Scene keys: "cursor" (docs/scenes.md).

#include <mutex>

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

class SimEvents : public platform::Events {
 public:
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
  double secondsSinceLastEventType(platform::EventSourceState state, int type) override;

  std::vector<PostedEvent> posted();

 private:
  void record(const platform::Event& event, std::optional<int32_t> pid, platform::EventTap tap);

  SimClock& clock_;
  std::mutex mutex_;
  Point cursor_;
  bool cursorReadable_ = true;
  int64_t nextSource_ = 1;
  std::vector<PostedEvent> posted_;
};

}  // namespace handrel::sim
