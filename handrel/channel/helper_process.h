#pragma once
// The whole helper process over one desktop.

#include "globals.h"

namespace handrel {

// Start-up (state, activation policy, front application, activation
// observer), then the request reader on a thread of its own with a deep stack
// while the main thread runs the platform's main loop. The process ends with
// status 0 at end of standard input.
int runHelper(platform::Platform& platform, platform::Limits limits);

}  // namespace handrel
