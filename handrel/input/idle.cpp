/*
 * Reports how recently the hardware input state saw groups of event types. For each group the
 * smallest answer wins, since the latest event has the fewest seconds behind it: answers of 12 and
 * 3 give 3. Scroll wheel events count with the presses, not the moves.
 */
#include "input/idle.h"

#include <limits>

namespace handrel::input {

namespace type = platform::event_type;

double since(Context& context, const std::vector<int>& types) {
  double least = std::numeric_limits<double>::infinity();
  for (int eventType : types) {
    double seconds =
        context.platform.events.secondsSinceLastEventType(platform::EventSourceState::HidSystem, eventType);
    if (seconds < least) least = seconds;
  }
  return least;
}

Json hidIdle(Context& context) {
  return Json{
      {"key", since(context, {type::KeyDown})},
      {"press", since(context, {type::LeftMouseDown, type::RightMouseDown, type::OtherMouseDown, type::ScrollWheel})},
      {"move", since(context, {type::LeftMouseDragged, type::RightMouseDragged, type::OtherMouseDragged,
                               type::LeftMouseUp, type::RightMouseUp, type::OtherMouseUp, type::KeyUp,
                               type::FlagsChanged})},
  };
}

}  // namespace handrel::input
