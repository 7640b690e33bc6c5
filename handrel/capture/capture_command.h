#pragma once
// The command-table row of "capture".

#include "globals.h"
#include "wire/request.h"

namespace handrel {

// Reads "display_id" (unsigned 32-bit, 0), "include" (strings, empty),
// "width", "height" (integers, 0), "out" (string), "menu_bar" (true) and
// "ocr" (false), then runs `capture`. A "display_id" outside the unsigned
// 32-bit range is refused with "invalid_input".
Json cmdCapture(Context& context, const Request& request);

}  // namespace handrel
