#pragma once
// The "find" command of the command table.

#include "channel/dispatcher.h"

namespace handrel {

// The whole request -> the search reply of `findElements`; may throw.
Json cmdFind(Context& context, const Request& request);

}  // namespace handrel
