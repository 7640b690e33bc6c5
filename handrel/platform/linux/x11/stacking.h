#pragma once
// Which top-level window (child of the root: the window manager's frame)
// holds each managed client, and the clients front to back as the X server
// stacks those frames.
//
// The server's own stacking is the ground truth: a window manager may leave
// _NET_CLIENT_LIST_STACKING unset or stale (xfwm4 sets it only once it has
// stacked two windows against each other). Window managers reparent in
// different depths (a frame, or a frame holding a wrapper that holds the
// client), and compositing managers add windows of their own (overlays,
// guard windows) that frame no client: walking up from each client to the
// root's child finds its frame whatever the depth, and windows that frame no
// client are not clients.

#include <X11/Xlib.h>

#include <optional>
#include <vector>

#include "platform/linux/x11/x_connection.h"

namespace handrel::linux_desktop {

// The child of the root that holds `window` (the window itself when it is
// one); absent when the window vanished.
std::optional<Window> topLevelOf(XConnection& x, Window window);

struct FramedClient {
  Window client = 0;
  Window frame = 0;  // the root's child that holds the client
};

// The managed clients (_NET_CLIENT_LIST, any the stacking list names
// besides, and those with WM_STATE in viewable frames that neither list
// names: i3 lists no dock), front to back in the server's stacking of their frames; clients
// that share a frame (tabs) keep the window manager's stacking order among
// themselves. Clients that vanish while they are read are left out. Empty
// without a window manager.
std::vector<FramedClient> framedClientsFrontToBack(XConnection& x);
// The same clients without their frames.
std::vector<Window> clientsFrontToBack(XConnection& x);

}  // namespace handrel::linux_desktop
