#pragma once
// Focus inspection: where keyboard input would go in one application.

#include <cstdint>

#include "globals.h"

namespace handrel {

// Describes the focused element and focused window of pid (pid <= 0: the
// application the system reports as focused; {} when there is none):
// "pid", the focused element's "element_pid", "role", "title",
// "value_len", "editable", "secure"; the focused window's "window",
// "window_id", "document", "default_buttons" (last sheet's first, the
// window's own last); "has_sheet". Only reads; never throws.
Json focusInfo(Context& context, int32_t pid);

}  // namespace handrel
