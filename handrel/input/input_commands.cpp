/*
 * Adapts requests to the input workers: each handler reads its arguments, calls one worker or
 * platform query and builds the reply. Most acknowledge with a plain success that says nothing
 * about the effect on the target application.
 */
#include "input/input_commands.h"

#include "input/idle.h"
#include "input/synthesis.h"

namespace handrel {
namespace {

Json ok(bool value = true) { return Json{{"ok", value}}; }

}  // namespace

Json cmdClick(Context& context, const Request& request) {
  const auto& a = request.args;
  input::click(context, a.pt(), a.s("button"), a.i("count"), request.mods);
  return ok();
}

Json cmdDrag(Context& context, const Request& request) {
  const auto& a = request.args;
  input::drag(context, Point{a.d("x"), a.d("y")}, Point{a.d("x2"), a.d("y2")});
  return ok();
}

Json cmdMoveMouse(Context& context, const Request& request) {
  input::moveTo(context, request.args.pt());
  return ok();
}

Json cmdType(Context& context, const Request& request) {
  const auto& a = request.args;
  const int32_t pid = a.int32("pid");
  input::typeText(context, a.s("text"), pid);
  return ok();
}

Json cmdKey(Context& context, const Request& request) {
  const auto& a = request.args;
  const int32_t pid = a.int32("pid");
  // Here the worker's own result becomes the "ok" value, unlike the handlers that discard it.
  return ok(input::keyCombo(context, a.s("key"), request.mods, pid));
}

Json cmdScroll(Context& context, const Request& request) {
  const auto& a = request.args;
  const int32_t dy = a.int32("dy");
  const int32_t dx = a.int32("dx");
  // The vertical amount goes before the horizontal one; both are int32_t, so the compiler would
  // not notice a swap.
  input::scroll(context, a.pt(), dy, dx);
  return ok();
}

Json cmdIdle(Context& context, const Request&) { return input::hidIdle(context); }

Json cmdCursor(Context& context, const Request&) {
  // A failed read gives the same reply as a pointer really at the origin.
  Point p = context.platform.events.cursorLocation().value_or(Point{0, 0});
  return Json{{"x", p.x}, {"y", p.y}};
}

}  // namespace handrel
