#pragma once
// Bringing a process's windows forward through the window manager (EWMH
// activation requests, as a pager sends them).

#include <cstdint>

#include "platform/linux/x11/x_connection.h"

namespace handrel::linux_desktop {

// Asks the window manager to activate the frontmost normal window of `pid`
// (any window of it when it has no normal one). False when the process owns
// no client window.
bool activateProcess(XConnection& x, int32_t pid);

// Activates `pid` and waits until its window is the active one, at most
// `seconds`. True when it became active in time.
bool activateProcessAndWait(XConnection& x, int32_t pid, double seconds);

// Restores the minimised windows of `pid`, back to front. False when the
// process owns no client window.
bool unhideProcess(XConnection& x, int32_t pid);

}  // namespace handrel::linux_desktop
