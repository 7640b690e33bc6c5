#pragma once
// Displays as the X server's RandR monitors, and the strip that docks and
// panels reserve at the top of the main one.

#include <cstdint>
#include <vector>

#include "platform/linux/x11/x_connection.h"
#include "values/geometry.h"

namespace handrel::linux_desktop {

struct Monitor {
  uint32_t id = 0;  // the monitor's first output, stable while the server runs
  Rect bounds;      // root (global top-left) coordinates
  bool main = false;
};

// The active monitors in the server's order, exactly one of them main (the
// primary one, else the first). Without RandR monitors, the whole root
// window as one display. Empty when nothing can be read.
std::vector<Monitor> readMonitors(XConnection& x);

// A top strut reserved by a dock: its thickness from the top of the root
// window and the horizontal span it covers.
struct TopStrut {
  double thickness = 0;
  double startX = 0, endX = 0;  // inclusive
};

// The height of the strip the struts reserve at the top of a monitor (0 when
// none reaches into it).
double topStripHeight(const std::vector<TopStrut>& struts, const Rect& monitor);

// The top struts of the managed dock windows.
std::vector<TopStrut> dockTopStruts(XConnection& x);

}  // namespace handrel::linux_desktop
