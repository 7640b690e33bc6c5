#pragma once
// The input commands: arguments read from the request, replies built from
// the workers of input/synthesis.h and input/idle.h.

#include "globals.h"
#include "wire/request.h"

namespace handrel {

// "click": x, y, button, count, mods -> {"ok": true}
Json cmdClick(Context&, const Request&);
// "drag": x, y, x2, y2 -> {"ok": true}
Json cmdDrag(Context&, const Request&);
// "move_mouse": x, y -> {"ok": true}
Json cmdMoveMouse(Context&, const Request&);
// "type": text, pid -> {"ok": true}
Json cmdType(Context&, const Request&);
// "key": key, pid, mods -> {"ok": false when the key name is unknown}
Json cmdKey(Context&, const Request&);
// "scroll": x, y, dy, dx -> {"ok": true}
Json cmdScroll(Context&, const Request&);
// "cursor": -> {"x", "y"} of the pointer; (0, 0) when it cannot be read
Json cmdCursor(Context&, const Request&);
// "idle": -> {"key", "press", "move"} in seconds
Json cmdIdle(Context&, const Request&);

}  // namespace handrel
