/*
 * Picks the number by window type first; state counts only for the types that leave the switch by
 * break, so an "above" dock stays at 20.
 */
#include "platform/linux/window_server/window_layer.h"

namespace handrel::linux_desktop {

int64_t windowLayer(WindowType type, const WindowStates& states) {
  switch (type) {
    case WindowType::Desktop: return kDesktopLayer;
    case WindowType::Toolbar:
    case WindowType::Menu: return 3;
    case WindowType::Utility: return 19;
    case WindowType::Dock: return 20;
    case WindowType::Notification: return 25;
    case WindowType::DropdownMenu:
    case WindowType::PopupMenu:
    case WindowType::Combo: return 101;
    case WindowType::Tooltip: return 200;
    case WindowType::Dnd: return 500;
    case WindowType::Normal:
    case WindowType::Dialog:
    case WindowType::Splash: break;
  }
  // Tested before "above", so a dialog with both states gets 8, not 3.
  if (type == WindowType::Dialog && states.modal) return 8;
  return states.above ? 3 : 0;
}

}  // namespace handrel::linux_desktop
