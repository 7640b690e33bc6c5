#pragma once
// Moving or resizing a client's frame through the window manager, and
// telling whether it did: window managers refuse changes they do not allow
// (a window of fixed size is not resized; i3 neither moves nor resizes a
// tiled window, and says nothing), so the outcome is read back.
//
// Called from the request thread, on its connection.

#include <X11/Xlib.h>

#include <optional>

#include "platform/linux/x11/window_manager_sync.h"
#include "platform/linux/x11/x_connection.h"
#include "values/geometry.h"

namespace handrel::linux_desktop {

// Asks for the frame's top-left corner at `frameTopLeft` or its size at
// `frameSize` (as the window list reports frames; see requestMoveResize in
// ewmh.h), then waits until the window manager has handled the request
// (`sync`, on the same connection) and the frame changed. True when the
// frame is already there, or it changed (to what was asked, or as near as
// the window manager's rules allow). False without asking when the window
// is not a managed client or the window manager does not allow that change
// on it; false as well when the frame did not change within a short bound
// after the window manager's answer: the change was refused.
bool changeFrame(XConnection& x, WindowManagerSync& sync, Window window, std::optional<Point> frameTopLeft,
                 std::optional<Size> frameSize);

}  // namespace handrel::linux_desktop
