#pragma once
// The window manager's view of the desktop (the EWMH root and client
// properties) and the requests a pager sends it.

#include <X11/Xlib.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/linux/x11/x_connection.h"
#include "values/geometry.h"

namespace handrel::linux_desktop {

// The managed client windows in mapping order; empty without a window
// manager.
std::vector<Window> clientList(XConnection& x);
// The active client window; absent when none is active.
std::optional<Window> activeWindow(XConnection& x);
// The process that owns a client window (_NET_WM_PID); absent when unknown.
std::optional<int32_t> windowPid(XConnection& x, Window window);

// The frame the window manager draws around a client: left, right, top,
// bottom widths.
struct Extents {
  long left = 0, right = 0, top = 0, bottom = 0;
};
// The frame around a managed client: _NET_FRAME_EXTENTS when the window
// manager sets it; else (i3 sets none) measured from the client's place in
// the root's child that holds it (zeros when the client is that child).
Extents frameExtents(XConnection& x, Window window);
// _GTK_FRAME_EXTENTS: the invisible shadow a client draws inside its own
// window (zeros when absent).
Extents clientShadowExtents(XConnection& x, Window window);

// Whether the window manager allows an action on a window
// (_NET_WM_ALLOWED_ACTIONS, `action` as "_NET_WM_ACTION_MOVE"); absent when
// it does not announce that list (i3), so nothing can be told beforehand.
std::optional<bool> allowsAction(XConnection& x, Window window, const char* action);

// Asks the window manager to activate a window as a pager would (source
// indication 2), stamped with the server's current time. `current` is the
// window active now (None when unknown).
void requestActivation(XConnection& x, Window window, Window current);

// Asks the window manager to place a client's frame (as the window list
// reports it: decorations included, a client-drawn shadow left out) with its
// top-left corner at `frameTopLeft` and/or to give that frame the size
// `frameSize`, as a pager would (_NET_MOVERESIZE_WINDOW, source indication
// 2). What is not given stays as it is (a move names the client's present
// size). The request is only sent: the window
// manager applies it later, or not at all (it may keep a window on screen or
// within its size hints). False, with nothing sent, when the window is not a
// managed client or the client inside that frame would have no size.
bool requestMoveResize(XConnection& x, Window window, std::optional<Point> frameTopLeft,
                       std::optional<Size> frameSize);

}  // namespace handrel::linux_desktop
