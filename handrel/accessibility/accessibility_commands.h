#pragma once
// The accessibility commands: each reads its arguments and calls its worker.

#include "channel/dispatcher.h"

namespace handrel {

Json cmdAx(Context& context, const Request& request);        // "ax"
Json cmdReadText(Context& context, const Request& request);  // "read_text"
Json cmdAxAt(Context& context, const Request& request);      // "ax_at"
Json cmdPress(Context& context, const Request& request);     // "press"
Json cmdFocus(Context& context, const Request& request);     // "focus"
Json cmdAct(Context& context, const Request& request);       // "act"
Json cmdSetValue(Context& context, const Request& request);  // "set_value"

}  // namespace handrel
