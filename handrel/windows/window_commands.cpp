#include "windows/window_commands.h"

#include <set>

#include "windows/window_actions.h"
#include "windows/window_at.h"
#include "windows/window_list.h"

namespace handrel {

Json cmdWindows(Context& context, const Request&) {
  return Json{{"windows", windowList(context, /*axTitles=*/true)}};
}

Json cmdWindowAt(Context& context, const Request& request) {
  auto numbers = request.args.numberList("exclude");
  std::set<int64_t> exclude(numbers.begin(), numbers.end());
  auto record = windowAt(context, request.args.pt(), exclude);
  return Json{{"window", record ? std::move(*record) : Json(nullptr)}};
}

Json cmdRaise(Context& context, const Request& request) {
  const Args& args = request.args;
  return Json{{"ok", raise(context, args.int32("pid"), args.i("index"))}};
}

Json cmdMove(Context& context, const Request& request) {
  const Args& args = request.args;
  return Json{{"ok", moveWindow(context, args.int32("pid"), args.i("index"), args.d("x"), args.d("y"),
                                args.optionalDouble("w"), args.optionalDouble("h"))}};
}

}  // namespace handrel
