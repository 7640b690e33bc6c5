#pragma once
// One managed client window as the window manager shows it: owner, title,
// type and state, opacity, and the frame on screen.

#include <X11/Xlib.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/linux/window_server/window_layer.h"
#include "platform/linux/x11/x_connection.h"
#include "values/geometry.h"

namespace handrel::linux_desktop {

struct ClientWindow {
  Window id = 0;
  std::optional<int32_t> pid;
  WindowType type = WindowType::Normal;
  WindowStates states;
  bool viewable = false;  // mapped with every ancestor and not minimised: on screen now
  Rect frame;             // global top-left coordinates, frame included
  Rect client;            // the client's own area (some toolkits report this one)
  // Filled by a full read only:
  std::string title;
  double alpha = 1;
};

enum class ReadDepth { Geometry, Full };

// Reads a client window; absent when it vanished during the read (any
// protocol error met on the way counts as vanished).
std::optional<ClientWindow> readClientWindow(XConnection& x, Window window, ReadDepth depth);

// The window's title: the UTF-8 name, else the ICCCM name; "" when neither.
std::string windowTitle(XConnection& x, Window window);

}  // namespace handrel::linux_desktop
