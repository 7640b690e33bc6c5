#pragma once
// Bringing applications to the front: by process id (`activate`), and by
// bundle identifier, starting the application when it is not running
// (`launch`).

#include <cstdint>
#include <optional>
#include <string>

#include "globals.h"

namespace handrel {

// `activateApplication` (common/activation.h) as a yes/no: true exactly when the application
// exists and its "AXFrontmost" could be set.
bool activate(Context& context, int32_t pid);

// Activates the first running instance with `bundleId` and returns its pid;
// otherwise opens the application the workspace knows by that identifier and
// waits at most `context.limits.launchWaitSeconds` for the launch to report
// its pid. Returns 0 when the wait ends before the launch completes.
// Throws HelperError "app_not_found" when the application is neither
// running nor known, "launch_failed" when opening reports an error.
int32_t launch(Context& context, const std::string& bundleId);

}  // namespace handrel
