#pragma once
// Running applications as application records: {"pid", "bundle_id", "name",
// "path", "active", "hidden"}. Every call reads the workspace afresh.

#include "globals.h"

namespace handrel {

// The record of one running application; absent strings become "".
Json appInfo(const platform::RunningApp& app);

// Records of the running applications with the regular activation policy, in
// the workspace's order (accessory and background-only processes are left
// out).
Json runningApps(Context& context);

// The record of the frontmost application, whatever its policy; {} when no
// application is frontmost.
Json frontApp(Context& context);

}  // namespace handrel
