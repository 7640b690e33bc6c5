#pragma once
// The mark on replies about an application's elements ("ax", "find") that
// tells the client the application keeps its content from the accessibility
// service, so the few elements it got are not all there is.

#include <cstdint>

#include "globals.h"

namespace handrel {

// Adds "content_hidden": true to `reply` when the workspace knows the
// application `pid` withholds its content; leaves the reply untouched
// otherwise (the key is absent, never false).
void noteContentHidden(Context& context, int32_t pid, Json& reply);

}  // namespace handrel
