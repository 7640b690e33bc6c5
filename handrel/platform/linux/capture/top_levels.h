#pragma once
// The windows directly below the root, bottom to top as the server stacks
// them (the window manager's frames, docks, open menus and other
// override-redirect popups), each with the process that owns it.

#include <X11/Xlib.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/linux/capture/drawable_reader.h"
#include "platform/linux/x11/x_connection.h"
#include "values/geometry.h"

namespace handrel::linux_desktop {

struct TopLevel {
  Window id = 0;
  Rect frame;  // root coordinates, border included
  DrawableFormat format;
  std::optional<int32_t> pid;  // of the client it frames, or its own _NET_WM_PID
  bool topDock = false;        // frames a dock window that reserves a top strut
  // For a frame: the part the window manager shows (the client and its
  // decorations); absent for other windows, shown whole.
  std::optional<Rect> shown;
};

// The viewable top-level windows, bottom to top; frames of minimised
// clients are not viewable. Windows that vanish while they are read are
// left out.
std::vector<TopLevel> viewableTopLevels(XConnection& x);

}  // namespace handrel::linux_desktop
