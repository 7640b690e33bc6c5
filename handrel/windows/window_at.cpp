#include "windows/window_at.h"

#include "common/window_list.h"

namespace handrel {
namespace {

// The search gives up when it meets this many excluded windows.
constexpr int kExclusionLimit = 32;

}  // namespace

std::optional<Json> windowAt(Context& context, Point point, const std::set<int64_t>& exclude) {
  auto& server = context.platform.windowServer;
  // The hit test takes bottom-left coordinates, flipped on the height of the
  // first screen (the one with the menu bar).
  auto screens = server.screenFrames();
  double height = screens.empty() ? 0 : screens.front().height;
  Point flipped{point.x, height - point.y};

  int64_t number = 0;
  int met = 0;
  for (;;) {
    number = server.windowNumberAtPoint(flipped, number);
    if (number <= 0) return std::nullopt;
    if (!exclude.count(number)) break;
    if (++met >= kExclusionLimit) return std::nullopt;
  }
  for (auto& record : windowList(context, /*axTitles=*/false)) {
    if (integerValue(record["id"]) == number) return std::move(record);
  }
  return std::nullopt;
}

}  // namespace handrel
