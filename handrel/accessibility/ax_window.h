#pragma once
// From a window-server window number to the application's accessibility
// window element.

#include <cstdint>

#include "globals.h"

namespace handrel {

// The window element of `pid` that shows window `windowNumber`: the first
// whose window-number lookup gives it; else, for applications whose windows
// do not answer that lookup, the first whose frame is within 2 points (each
// of x, y, width, height, strictly less) of the window's box in the window
// server's list, provided that list does not give the window to another
// process. nullptr when neither finds one.
platform::ElementRef axWindow(Context& context, int32_t pid, int64_t windowNumber);

}  // namespace handrel
