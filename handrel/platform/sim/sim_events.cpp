/*
 * Makes input events on request, records the ones posted, and answers questions about the pointer
 * and idle time from that record. Creating an event first passes through allowCreation, which
 * numbers the request and may refuse it. Both ways of posting end in record, which moves the
 * pointer, stamps the virtual time and appends to the log and the list. One mutex guards the
 * members that change after construction.
 */
#include "platform/sim/sim_events.h"

#include <fstream>
#include <stdexcept>

#include "text/utf16.h"

namespace handrel::sim {
namespace {

// Keyboard and wheel events carry a pointer position copied when they were created, so letting
// them move the pointer could drag it back to an old place.
bool movesPointer(int type) {
  namespace t = platform::event_type;
  return type != t::ScrollWheel && type != t::KeyDown && type != t::KeyUp && type != t::FlagsChanged;
}

}  // namespace

Json postedEventJson(const PostedEvent& posted) {
  const platform::Event& e = posted.event;
  return Json{
      {"t_us", posted.atMicros},
      {"type", e.type},
      {"x", e.location.x},
      {"y", e.location.y},
      {"button", static_cast<int>(e.button)},
      {"click_state", e.clickState},
      {"flags", e.flags},
      {"key_code", e.keyCode},
      {"key_down", e.keyDown},
      {"unicode", text::fromUtf16(e.unicode)},
      {"unit", static_cast<int>(e.scrollUnit)},
      {"wheel_count", e.wheelCount},
      {"wheels", Json::array({e.wheel1, e.wheel2, e.wheel3})},
      {"pid", posted.pid ? Json(*posted.pid) : Json(nullptr)},
      {"tap", posted.pid ? Json(nullptr) : Json(static_cast<int>(posted.tap))},
  };
}

SimEvents::SimEvents(const Scene& scene, SimClock& clock) : clock_(clock) {
  const Json& cursor = objectOrEmpty(scene.root, "cursor");
  cursor_ = Point{numberOr(cursor, "x", 0), numberOr(cursor, "y", 0)};
  cursorReadable_ = boolOr(cursor, "readable", true);

  const Json& input = objectOrEmpty(scene.root, "input");
  sourceAvailable_ = boolOr(input, "event_source", true);
  const std::string log = stringOr(input, "events_log", "");
  if (!log.empty()) {
    eventsLog_ = scene.resolve(log);
    // Truncating drops the lines of an earlier run and shows an unwritable path at start-up;
    // record later reopens the file to append.
    std::ofstream create(eventsLog_, std::ios::trunc);
    if (!create) throw std::runtime_error("cannot create the events log " + eventsLog_);
  }
  const Json& fail = objectOrEmpty(input, "fail_events");
  if (boolOr(fail, "mouse", false)) failingKinds_.insert(Kind::Mouse);
  if (boolOr(fail, "keyboard", false)) failingKinds_.insert(Kind::Keyboard);
  if (boolOr(fail, "scroll", false)) failingKinds_.insert(Kind::Scroll);
  for (const Json& n : arrayOrEmpty(fail, "nth"))
    if (n.is_number_integer()) failingCreations_.insert(n.get<int64_t>());
  const Json& idle = objectOrEmpty(input, "idle_seconds");
  defaultIdleSeconds_ = numberOr(idle, "default", defaultIdleSeconds_);
  for (const auto& [key, value] : idle.items()) {
    // The default was read above and is no type number, so it must not reach std::stoi, which
    // would throw.
    if (key == "default" || !value.is_number()) continue;
    try {
      idleSeconds_[std::stoi(key)] = value.get<double>();
    } catch (const std::exception&) {
      throw std::runtime_error("input.idle_seconds: \"" + key + "\" is not an event type number");
    }
  }
}

bool SimEvents::allowCreation(Kind kind) {
  std::lock_guard lock(mutex_);
  // Counted before the checks, so a refused request uses up its number too: with only 2 in "nth",
  // the second request fails whatever its kind, and the third is judged by its kind alone.
  ++creations_;
  return !failingKinds_.count(kind) && !failingCreations_.count(creations_);
}

std::optional<platform::EventSource> SimEvents::createSource(platform::EventSourceState) {
  std::lock_guard lock(mutex_);
  if (!sourceAvailable_) return std::nullopt;
  return platform::EventSource{nextSource_++};
}

std::optional<platform::Event> SimEvents::createMouseEvent(const std::optional<platform::EventSource>&, int type,
                                                           Point location, platform::MouseButton button) {
  if (!allowCreation(Kind::Mouse)) return std::nullopt;
  return platform::mouseEvent(type, location, button);
}

std::optional<platform::Event> SimEvents::createKeyboardEvent(const std::optional<platform::EventSource>&,
                                                              uint16_t keyCode, bool keyDown) {
  if (!allowCreation(Kind::Keyboard)) return std::nullopt;
  platform::Event e = platform::keyboardEvent(keyCode, keyDown);
  // Taken only now because allowCreation locks the same non-recursive mutex itself.
  std::lock_guard lock(mutex_);
  e.location = cursor_;
  return e;
}

std::optional<platform::Event> SimEvents::createScrollEvent(const std::optional<platform::EventSource>&,
                                                            platform::ScrollUnit unit, int32_t wheelCount,
                                                            int32_t wheel1, int32_t wheel2, int32_t wheel3) {
  if (!allowCreation(Kind::Scroll)) return std::nullopt;
  platform::Event e = platform::scrollEvent(unit, wheelCount, wheel1, wheel2, wheel3);
  std::lock_guard lock(mutex_);
  e.location = cursor_;  // a wheel event happens where the pointer is
  return e;
}

void SimEvents::record(const platform::Event& event, std::optional<int32_t> pid, platform::EventTap tap) {
  std::lock_guard lock(mutex_);
  if (movesPointer(event.type)) cursor_ = event.location;
  // This takes the clock's mutex while holding this one, which cannot deadlock as long as the
  // clock calls its listeners with its own mutex released.
  PostedEvent posted{event, pid, tap, clock_.nowMicros()};
  lastPostedAt_[event.type] = posted.atMicros;
  if (!eventsLog_.empty()) {
    // Opened and closed for each event, so the line has been handed to the file by the time the
    // post returns.
    std::ofstream log(eventsLog_, std::ios::app);
    // Invalid UTF-8 is replaced, since the default handler would make dump throw.
    log << postedEventJson(posted).dump(-1, ' ', false, Json::error_handler_t::replace) << '\n';
  }
  posted_.push_back(std::move(posted));
}

void SimEvents::post(const platform::Event& event, platform::EventTap tap) { record(event, std::nullopt, tap); }

void SimEvents::postToPid(const platform::Event& event, int32_t pid) {
  // The tap is only a filler here; the process id makes postedEventJson write it as null.
  record(event, pid, platform::EventTap::Session);
}

std::optional<Point> SimEvents::cursorLocation() {
  std::lock_guard lock(mutex_);
  if (!cursorReadable_) return std::nullopt;
  return cursor_;
}

double SimEvents::secondsSinceLastEventType(platform::EventSourceState, int type) {
  const uint64_t now = clock_.nowMicros();
  std::lock_guard lock(mutex_);
  auto last = lastPostedAt_.find(type);
  // An event posted at 2000000 µs and asked about at 5000000 gives 3 seconds.
  if (last != lastPostedAt_.end()) return static_cast<double>(now - last->second) / 1e6;
  auto base = idleSeconds_.find(type);
  // For a type not posted yet, idle time grows from the scene's value: 3600 with 5 virtual seconds
  // elapsed gives 3605.
  return (base != idleSeconds_.end() ? base->second : defaultIdleSeconds_) + static_cast<double>(now) / 1e6;
}

std::vector<PostedEvent> SimEvents::posted() {
  std::lock_guard lock(mutex_);
  return posted_;
}

int64_t SimEvents::creations() {
  std::lock_guard lock(mutex_);
  return creations_;
}

}  // namespace handrel::sim
