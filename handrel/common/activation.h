#pragma once
// Bringing a running application to the front, shared by "activate",
// "launch" and "raise".

#include <cstdint>
#include <optional>

#include "globals.h"

namespace handrel {

// The activation sequence: unhide the application when hidden, set its
// accessibility "AXFrontmost" to true, and ask it to activate itself.
// Absent when no application runs with `pid`; otherwise whether the
// "AXFrontmost" change succeeded (the workspace activation is not examined).
std::optional<bool> activateApplication(Context& context, int32_t pid);

}  // namespace handrel
