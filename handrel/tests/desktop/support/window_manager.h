#pragma once
// The window manager of the test desktop and the ways it differs, for tests
// whose subject a manager does not have: HANDREL_WM, which
// scripts/desktop/start.sh exports (openbox when unset).

#include <cstdlib>
#include <string>

namespace handrel::testing {

inline std::string windowManager() {
  const char* name = std::getenv("HANDREL_WM");
  return name && *name ? name : "openbox";
}

// i3 keeps no minimised windows: it ignores requests to minimise.
inline bool windowManagerMinimises() { return windowManager() != "i3"; }

// i3 resizes a floating window of fixed size when asked to.
inline bool windowManagerKeepsFixedSizes() { return windowManager() != "i3"; }

// mutter (and so GNOME Shell) takes a lone press of the Super key (its overlay key): the
// application sees the keys pressed with it, not the press itself.
inline bool windowManagerTakesSuperKey() { return windowManager() == "mutter" || windowManager() == "gnome-shell"; }

// Windows of class HandrelTiled are tiled, and so cannot be moved or
// resized: i3 as start.sh configures it (every other window floats).
inline bool windowManagerTilesClass() { return windowManager() == "i3"; }

}  // namespace handrel::testing
