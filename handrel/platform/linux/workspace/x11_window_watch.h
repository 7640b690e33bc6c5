#pragma once
// The launcher's window watch on an X11 desktop: the window manager's client
// list (a window counts once it is on screen) on a connection of the
// watcher's own, activation by an EWMH request.

#include "platform/linux/workspace/launcher.h"

namespace handrel::linux_desktop {

// Each watch opens its own connection to the X server of DISPLAY (null when
// it cannot).
WindowWatchOpener x11WindowWatches();

}  // namespace handrel::linux_desktop
