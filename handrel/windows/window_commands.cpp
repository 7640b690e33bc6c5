/*
 * Turns wire requests into calls on the window functions and wraps their results as JSON replies.
 * Each handler reads its arguments from the request, leaves the work to the window list, hit test
 * or window actions, and reports failure in the reply's value.
 */
#include "windows/window_commands.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "common/window_list.h"
#include "windows/window_actions.h"
#include "windows/window_at.h"

namespace handrel {

Json cmdDisplays(Context& context, const Request&) {
  constexpr uint32_t maxDisplays = 16;
  auto& server = context.platform.windowServer;
  Json records = Json::array();
  auto ids = server.activeDisplays(maxDisplays);
  // Without a list from the window server the reply still holds "displays", as an empty array.
  if (ids) {
    // Keeps the loop within both the cap and the list actually returned.
    size_t count = std::min<size_t>(ids->size(), maxDisplays);
    for (size_t k = 0; k < count; ++k) {
      uint32_t id = (*ids)[k];
      Rect b = server.displayBounds(id);
      records.push_back(Json{{"id", id},
                             {"box", Json::array({b.x, b.y, std::fabs(b.width), std::fabs(b.height)})},
                             {"main", server.displayIsMain(id)}});
    }
  }
  return Json{{"displays", std::move(records)}};
}

Json cmdWindows(Context& context, const Request&) {
  return Json{{"windows", windowList(context, /*axTitles=*/true)}};
}

Json cmdWindowAt(Context& context, const Request& request) {
  auto numbers = request.args.numberList("exclude");
  std::set<int64_t> exclude(numbers.begin(), numbers.end());
  auto record = windowAt(context, request.args.pt(), exclude);
  // The key is present even when no window is found; its value is then null.
  return Json{{"window", record ? std::move(*record) : Json(nullptr)}};
}

Json cmdRaise(Context& context, const Request& request) {
  const Args& args = request.args;
  return Json{{"ok", raise(context, args.int32("pid"), args.i("index"))}};
}

Json cmdMove(Context& context, const Request& request) {
  const Args& args = request.args;
  // An omitted "w" or "h" arrives as an empty optional, which makes this a move without resizing.
  return Json{{"ok", moveWindow(context, args.int32("pid"), args.i("index"), args.d("x"), args.d("y"),
                                args.optionalDouble("w"), args.optionalDouble("h"))}};
}

}  // namespace handrel
