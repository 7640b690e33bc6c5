#pragma once
// The accessibility commands: each reads its arguments and calls its worker.
// Also "trusted", the permissions the accessibility and capture commands
// need.

#include "globals.h"
#include "wire/request.h"

namespace handrel {

// {"ax": trusted for accessibility, "screen": screen capture already allowed}
Json cmdTrusted(Context& context, const Request& request);   // "trusted"
Json cmdAx(Context& context, const Request& request);        // "ax"
Json cmdReadText(Context& context, const Request& request);  // "read_text"
Json cmdAxAt(Context& context, const Request& request);      // "ax_at"
Json cmdPress(Context& context, const Request& request);     // "press"
Json cmdFocus(Context& context, const Request& request);     // "focus"
Json cmdFind(Context& context, const Request& request);      // "find"
Json cmdAct(Context& context, const Request& request);       // "act"
Json cmdSetValue(Context& context, const Request& request);  // "set_value"

}  // namespace handrel
