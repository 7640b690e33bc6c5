#pragma once
// Commands answered by the channel itself: permissions, the previously
// frontmost application, displays and the cursor.

#include "channel/dispatcher.h"

namespace handrel {

// {"ax": trusted for accessibility, "screen": screen capture already allowed}
Json cmdTrusted(Context&, const Request&);
// {"pid": the application that was frontmost before the latest activation}
Json cmdPreviousFront(Context&, const Request&);
// {"displays": [{"id", "box", "main"}]} for at most 16 active displays
Json cmdDisplays(Context&, const Request&);
// {"x", "y"} of the pointer; (0, 0) when it cannot be read
Json cmdCursor(Context&, const Request&);

}  // namespace handrel
