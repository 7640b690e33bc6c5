#pragma once
// The application commands of the command table: "apps", "front",
// "previous_front", "activate", "launch".

#include "globals.h"
#include "wire/request.h"

namespace handrel {

// {"apps": records of the running regular applications}
Json cmdApps(Context& context, const Request& request);
// The frontmost application's record, or {}.
Json cmdFront(Context& context, const Request& request);
// {"pid": the application that was frontmost before the latest activation}
Json cmdPreviousFront(Context& context, const Request& request);
// "pid" -> {"ok": the application exists and "AXFrontmost" could be set}
Json cmdActivate(Context& context, const Request& request);
// "bundle_id" -> {"pid": the running or launched pid}; may throw.
Json cmdLaunch(Context& context, const Request& request);

}  // namespace handrel
