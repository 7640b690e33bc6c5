#pragma once
// The installed-applications catalogue: the platform's catalogue read once,
// kept for the life of the process in `installedCache`.

#include "globals.h"

namespace handrel {

// The catalogue: a JSON array of {"bundle_id", "name", "alt_name", "path"},
// one per platform record in the platform's order. Read on the first call and
// returned from `installedCache` ever after. Never fails.
const Json& installedApps(Context& context);

}  // namespace handrel
