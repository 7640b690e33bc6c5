/*
 * Adapts requests to the application functions and wraps their results as JSON replies. Errors
 * thrown by launch pass through to the caller, whereas a failed activation is an ordinary reply
 * with "ok" false.
 */
#include "apps/app_commands.h"

#include "apps/launch.h"
#include "apps/running_apps.h"

namespace handrel {

Json cmdApps(Context& context, const Request&) { return Json{{"apps", runningApps(context)}}; }

Json cmdFront(Context& context, const Request&) { return frontApp(context); }

Json cmdPreviousFront(Context& context, const Request&) { return Json{{"pid", context.state.previousFrontPid.load()}}; }

Json cmdActivate(Context& context, const Request& request) {
  return Json{{"ok", activate(context, request.args.int32("pid"))}};
}

Json cmdLaunch(Context& context, const Request& request) {
  return Json{{"pid", launch(context, request.args.s("bundle_id"))}};
}

}  // namespace handrel
