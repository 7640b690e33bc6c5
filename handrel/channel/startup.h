#pragma once
// The state that outlives a request: created at start-up, and the front
// application as activations move it.

#include "globals.h"

namespace handrel {

// Creates the state in start-up order: the event source, an empty
// installed-application cache, no front applications, empty element lists.
void initializeState(platform::Platform& platform, HelperState& state);

// The activation observer: when the notification names a running
// application, the front pid moves to `previousFrontPid` and the named
// application's pid becomes the front pid; anything else changes nothing.
void observeActivation(HelperState& state, const platform::ActivationNotification& notification);

}  // namespace handrel
