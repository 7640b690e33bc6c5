/*
 * Serves the installed-applications list and single icons; a missing or non-positive icon size
 * becomes 64 before appIcon clamps it.
 */
#include "apps/catalogue_commands.h"

#include "apps/app_icon.h"
#include "apps/installed_apps.h"

namespace handrel {

Json cmdInstalled(Context& context, const Request&) { return Json{{"apps", installedApps(context)}}; }

Json cmdIcon(Context& context, const Request& request) {
  const int64_t size = request.args.i("size");
  return appIcon(context, request.args.s("path"), size > 0 ? size : 64);
}

}  // namespace handrel
