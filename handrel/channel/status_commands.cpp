/*
 * Answers small queries by reading the platform or the shared state and wrapping the result in
 * JSON. A failed read gives a fallback, not an error: without a display list, "displays" is an
 * empty array.
 */
#include "channel/status_commands.h"

#include <cmath>

namespace handrel {

Json cmdTrusted(Context& context, const Request&) {
  return Json{{"ax", context.platform.accessibility.isProcessTrusted()},
              {"screen", context.platform.windowServer.preflightScreenCaptureAccess()}};
}

Json cmdPreviousFront(Context& context, const Request&) {
  return Json{{"pid", context.state.previousFrontPid.load()}};
}

Json cmdDisplays(Context& context, const Request&) {
  constexpr uint32_t maxDisplays = 16;
  auto& server = context.platform.windowServer;
  Json records = Json::array();
  auto ids = server.activeDisplays(maxDisplays);
  if (ids) {
    // Capped again here, so a longer list from the server still yields at most 16 records.
    size_t count = std::min<size_t>(ids->size(), maxDisplays);
    for (size_t k = 0; k < count; ++k) {
      uint32_t id = (*ids)[k];
      Rect b = server.displayBounds(id);
      // Only the size is made positive; x and y stay as given, so a width of -800 is reported as
      // 800.
      records.push_back(Json{{"id", id},
                             {"box", Json::array({b.x, b.y, std::fabs(b.width), std::fabs(b.height)})},
                             {"main", server.displayIsMain(id)}});
    }
  }
  return Json{{"displays", std::move(records)}};
}

Json cmdCursor(Context& context, const Request&) {
  auto location = context.platform.events.cursorLocation();
  Point p = location.value_or(Point{0, 0});
  return Json{{"x", p.x}, {"y", p.y}};
}

}  // namespace handrel
