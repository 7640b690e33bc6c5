#pragma once
// Stacking layers of X client windows, numbered as the original platform
// numbers its window levels so that the host reads them the same way.
//
// | client window (EWMH type, then state)        | layer       | the platform's level |
// |----------------------------------------------|-------------|----------------------|
// | desktop                                      | -2147483628 | desktop              |
// | normal, dialog, splash, no type              | 0           | normal               |
// | any of those with state "above"              | 3           | floating             |
// | toolbar, torn-off menu                       | 3           | floating / torn-off  |
// | modal dialog                                 | 8           | modal panel          |
// | utility                                      | 19          | utility              |
// | dock or panel                                | 20          | dock                 |
// | notification                                 | 25          | status               |
// | dropdown menu, popup menu, combo box list    | 101         | pop-up menu          |
// | tooltip                                      | 200         | help                 |
// | drag-and-drop icon                           | 500         | dragging             |
//
// "Below" windows stay at 0: the platform has no level between the desktop
// and normal windows. Full-screen windows stay on their type's layer.

#include <cstdint>

namespace handrel::linux_desktop {

enum class WindowType {
  Normal, Dialog, Splash, Desktop, Dock, Toolbar, Menu, Utility,
  DropdownMenu, PopupMenu, Combo, Tooltip, Notification, Dnd,
};

struct WindowStates {
  bool above = false;
  bool modal = false;
  bool hidden = false;       // minimised
  bool skipTaskbar = false;
};

int64_t windowLayer(WindowType type, const WindowStates& states);

inline constexpr int64_t kDesktopLayer = -2147483628;

}  // namespace handrel::linux_desktop
