#pragma once
// The window commands of the command table: "windows", "window_at",
// "raise", "move", and "displays", the screens the windows lie on.

#include "globals.h"
#include "wire/request.h"

namespace handrel {

// {"displays": [{"id", "box", "main"}]} for at most 16 active displays
Json cmdDisplays(Context& context, const Request& request);
// {"windows": the on-screen window records, titles from accessibility on}
Json cmdWindows(Context& context, const Request& request);
// "exclude", "x", "y" -> {"window": the record at the point, or null}
Json cmdWindowAt(Context& context, const Request& request);
// "pid", "index" -> {"ok": the window exists and was raised}
Json cmdRaise(Context& context, const Request& request);
// "pid", "index", "x", "y", optional "w" and "h" -> {"ok": ...}
Json cmdMove(Context& context, const Request& request);

}  // namespace handrel
