/*
 * Builds the installed-applications list once and serves it from shared state afterwards, so later
 * installs do not show up until the process restarts.
 */
#include "apps/installed_apps.h"

namespace handrel {

const Json& installedApps(Context& context) {
  auto& cache = context.state.installedCache;
  if (cache) return *cache;
  Json records = Json::array();
  for (const platform::InstalledApp& app : context.platform.catalogue.installedApplications())
    records.push_back(
        Json{{"bundle_id", app.identifier}, {"name", app.name}, {"alt_name", app.alternativeName}, {"path", app.path}});
  cache = std::move(records);
  return *cache;
}

}  // namespace handrel
