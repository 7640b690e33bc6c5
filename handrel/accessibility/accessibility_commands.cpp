/*
 * Unpacks the arguments of one request into typed parameters, makes a single worker call and
 * returns the worker's Json unchanged. Absent limits for observation and text reading become
 * defaults here, while a search gets its optional values as they came and settles them itself.
 */
#include "accessibility/accessibility_commands.h"

#include "accessibility/element_actions.h"
#include "accessibility/element_search.h"
#include "accessibility/focus_info.h"
#include "accessibility/observation.h"
#include "accessibility/point_inspection.h"

namespace handrel {
namespace {

// Used when the request's "max" is absent, zero or negative.
constexpr int64_t kDefaultMaxElements = 300;
constexpr int64_t kDefaultMaxValue = 6000;
constexpr double kObservationBudgetSeconds = 3.0;

// Zero and negative values count as not given: with a fallback of 300, both 0 and -5 give 300,
// while 1 stays 1.
int64_t positiveOr(int64_t value, int64_t fallback) { return value > 0 ? value : fallback; }

}  // namespace

Json cmdTrusted(Context& context, const Request&) {
  return Json{{"ax", context.platform.accessibility.isProcessTrusted()},
              {"screen", context.platform.windowServer.preflightScreenCaptureAccess()}};
}

Json cmdAx(Context& context, const Request& request) {
  const Args& a = request.args;
  return axTree(context, a.int32("pid"), positiveOr(a.i("max"), kDefaultMaxElements),
                positiveOr(a.i("max_value"), kDefaultMaxValue), kObservationBudgetSeconds, a.boolean("store", true));
}

Json cmdReadText(Context& context, const Request& request) {
  const Args& a = request.args;
  // A "length" of 0 asks for 6000 units, not for empty text. "start" goes through unchecked
  // because readText clamps it.
  return readText(context, a.i("index"), a.i("start"), positiveOr(a.i("length"), kDefaultMaxValue));
}

Json cmdAxAt(Context& context, const Request& request) { return axAt(context, request.args.pt()); }

Json cmdPress(Context& context, const Request& request) {
  const Args& a = request.args;
  return press(context, a.i("index"), a.int32("pid"));
}

Json cmdFocus(Context& context, const Request& request) { return focusInfo(context, request.args.int32("pid")); }

Json cmdFind(Context& context, const Request& request) {
  const Args& a = request.args;
  SearchRequest search;
  search.pid = a.int32("pid");
  search.within = a.optionalInteger("within");
  // Kept apart from the number: a "within" that is present but not a number leaves `within` empty,
  // so "hwnd" picks the root, yet the menu bar is still left out.
  search.withinNamed = a.has("within");
  search.hwnd = a.optionalInteger("hwnd");
  search.roles = a.stringList("roles");
  search.name = a.s("name");
  search.exact = a.boolean("exact", false);
  search.automationId = a.s("automation_id");
  search.max = a.optionalInteger("max");
  return findElements(context, search);
}

Json cmdAct(Context& context, const Request& request) {
  const Args& a = request.args;
  return actElement(context, a.i("h"), a.int32("pid"), a.s("action"));
}

Json cmdSetValue(Context& context, const Request& request) {
  const Args& a = request.args;
  return setElementValue(context, a.i("h"), a.int32("pid"), a.s("text"));
}

}  // namespace handrel
