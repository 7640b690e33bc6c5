#include "accessibility/ax_window.h"

#include "common/attributes.h"
#include "common/window_list.h"

namespace handrel {
namespace {

double numberOrZero(const Json& value) { return value.is_number() ? value.get<double>() : 0.0; }

// The window's box in the window server's list, when the window is listed
// with a 4-entry box and does not belong to a process other than `pid` (a
// record whose "pid" is 0 names no process).
std::optional<Rect> recordedBox(Context& context, int32_t pid, int64_t windowNumber) {
  for (const auto& record : windowList(context, /*axTitles=*/false)) {
    if (integerValue(record["id"]) != windowNumber) continue;
    auto owner = integerValue(record["pid"]).value_or(0);
    if (owner != 0 && owner != pid) return std::nullopt;
    const Json& box = record["box"];
    if (!box.is_array() || box.size() != 4) return std::nullopt;
    return Rect{numberOrZero(box[0]), numberOrZero(box[1]), numberOrZero(box[2]), numberOrZero(box[3])};
  }
  return std::nullopt;
}

}  // namespace

platform::ElementRef axWindow(Context& context, int32_t pid, int64_t windowNumber) {
  auto& ax = context.platform.accessibility;
  auto windows = appWindows(context, pid);
  for (const auto& window : windows) {
    auto number = ax.windowNumber(window);
    if (number.ok() && static_cast<int64_t>(number.value) == windowNumber) return window;
  }
  auto box = recordedBox(context, pid, windowNumber);
  if (!box) return nullptr;
  for (const auto& window : windows) {
    auto frame = ax::frame(ax, window);
    if (frame && sameFrame(*frame, *box)) return window;
  }
  return nullptr;
}

}  // namespace handrel
