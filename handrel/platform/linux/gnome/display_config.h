#pragma once
// GNOME's displays as Mutter's org.gnome.Mutter.DisplayConfig describes
// them (GetCurrentState; no permission needed): each logical monitor is a
// display.
//
// A display's id is a hash of its first monitor's connector name ("Meta-0",
// "DP-1"): stable while the monitor stays plugged in that connector, across
// sessions too, and never 0. Bounds are in the compositor's global
// top-left coordinates, in logical pixels (the mode's size divided by the
// scale in the logical layout mode, the mode's size in the physical one;
// rotated by a quarter turn when the transform says so).

#include <gio/gio.h>

#include <cstdint>
#include <string>
#include <vector>

#include "values/geometry.h"

namespace handrel::linux_desktop {

struct GnomeMonitor {
  uint32_t id = 0;
  std::string connector;  // the first monitor's (what Mutter's ScreenCast RecordMonitor takes)
  Rect bounds;
  double scale = 1;
  double pixelsPerPoint = 1;  // of what the compositor renders of it: the scale in the logical layout mode, else 1
  bool main = false;      // the primary one (else the first)
};

// The monitors of a GetCurrentState reply, in its order with the main one
// first. Empty when the reply has another shape or no logical monitor.
std::vector<GnomeMonitor> monitorsOfState(GVariant* state);

// Asks Mutter on `bus` (a session bus connection). Empty when it does not
// answer.
std::vector<GnomeMonitor> readGnomeMonitors(GDBusConnection* bus);

// The display id of a connector name.
uint32_t displayIdOfConnector(const std::string& connector);

}  // namespace handrel::linux_desktop
