/*
 * Turns the workspace's application data into JSON records. Both the list and the frontmost query
 * go through appInfo, so their records have the same keys.
 */
#include "apps/running_apps.h"

namespace handrel {

Json appInfo(const platform::RunningApp& app) {
  return Json{{"pid", app.pid},
              {"bundle_id", app.bundleId.value_or("")},
              {"name", app.localizedName.value_or("")},
              {"path", app.bundlePath.value_or("")},
              {"active", app.active},
              {"hidden", app.hidden}};
}

Json runningApps(Context& context) {
  Json records = Json::array();
  for (const auto& app : context.platform.workspace.runningApplications()) {
    // The policy filter applies to this list alone; frontApp can return an application that is
    // missing from it.
    if (app.activationPolicy == platform::ActivationPolicy::Regular) records.push_back(appInfo(app));
  }
  return records;
}

Json frontApp(Context& context) {
  auto front = context.platform.workspace.frontmostApplication();
  return front ? appInfo(*front) : Json::object();
}

}  // namespace handrel
