#pragma once
// Acting on numbered elements: reading their text, pressing them,
// performing a named action and writing their value. Checks run in one
// order: the number's range, then the owner, then the operation's own
// condition; after that, accessibility failures only make "ok" false.

#include <cstdint>
#include <string>

#include "globals.h"

namespace handrel {

// Units [start, start + length) of the value of observation number `index`,
// clamped to the value: {"text", "start", "value_len"}. No owner test.
// Throws "stale_element".
Json readText(Context& context, int64_t index, int64_t start, int64_t length);

// Performs "AXPress" on observation number `index` when the element offers
// it: {"ok", "actions"}. Throws "stale_element", "not_allowed".
Json press(Context& context, int64_t index, int32_t pid);

// Performs "press", "check", "uncheck" or "focus" on search number h:
// {"ok"}. Throws "stale_element", "not_allowed", "invalid_input".
Json actElement(Context& context, int64_t h, int32_t pid, const std::string& action);

// Writes `text` into the value of search number h and reads it back:
// {"ok": true, "value"}, or {"ok": false, "unsupported": true[, "value"]}.
// Throws "stale_element", "not_allowed", "secure_field".
Json setElementValue(Context& context, int64_t h, int32_t pid, const std::string& text);

}  // namespace handrel
