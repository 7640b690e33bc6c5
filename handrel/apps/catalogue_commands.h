#pragma once
// The installed-applications and icon commands.

#include "globals.h"
#include "wire/request.h"

namespace handrel {

// "installed": -> {"apps": installed-application records}
Json cmdInstalled(Context&, const Request&);
// "icon": path, size (64 unless a positive number) -> {"png": ...} or {}
Json cmdIcon(Context&, const Request&);

}  // namespace handrel
