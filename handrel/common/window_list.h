#pragma once
// The on-screen windows, front to back, as window records: {"id", "pid",
// "owner", "title", "layer", "alpha", "box"}, and the accessor of an
// application's accessibility window elements.

#include <cstdint>
#include <optional>

#include "globals.h"

namespace handrel {

// One window-server query (on-screen windows, desktop elements excluded).
// Values pass through as the server gives them; a missing or ill-typed key
// takes its default (0, "", 1 for "alpha"); a window without a bounds
// dictionary is left out. With `axTitles`, an untitled window of layer 0
// takes the accessibility title of its application's window with the same
// window number; each application's windows are then read at most once per
// call. Without it, no accessibility call is made. Never throws.
Json windowList(Context& context, bool axTitles);

// The application's "AXWindows", in order; empty when the read fails or
// gives no list of elements.
platform::ElementList appWindows(Context& context, int32_t pid);

// A JSON number's integer value, truncated toward zero; absent for any other
// value and for numbers beyond the 64-bit range.
std::optional<int64_t> integerValue(const Json& value);

}  // namespace handrel
