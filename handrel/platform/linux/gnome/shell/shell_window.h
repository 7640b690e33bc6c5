#pragma once
// A window as handrel's GNOME Shell extension describes it (GetWindows), and
// the window numbers handrel gives GNOME's windows.
//
// Windows are numbered by their Meta.Window id, the id GNOME Shell's own
// interfaces and Mutter's screen casts (RecordWindow's "window-id") use. It
// is 64 bits wide; the window number is its low 32 bits, which is the id
// itself unless a session has numbered four billion windows (Mutter starts
// from a random 32-bit base and counts up).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "values/geometry.h"

namespace handrel::linux_desktop {

// Meta.WindowType, as the extension reports it.
enum class MetaWindowType : int {
  Normal = 0, Desktop = 1, Dock = 2, Dialog = 3, ModalDialog = 4, Toolbar = 5, Menu = 6, Utility = 7,
  Splashscreen = 8, DropdownMenu = 9, PopupMenu = 10, Tooltip = 11, Notification = 12, Combo = 13, Dnd = 14,
  OverrideOther = 15,
};

struct ShellWindow {
  uint64_t id = 0;                   // Meta.Window id
  std::optional<int32_t> pid;        // absent when the compositor does not know it
  std::string title;
  MetaWindowType type = MetaWindowType::Normal;
  bool above = false;                // kept above other windows
  Rect frame;                        // the visible frame, global top-left coordinates
  Rect buffer;                       // the client's surface, client-side shadows included
  bool x11 = false;                  // an X11 client under Xwayland (else Wayland)
  std::optional<uint32_t> xid;       // its X11 window id
  std::string desktopId;             // the desktop-file id the shell matched ("" or "window:N" when none)
  std::string applicationId;         // GTK application id
  std::string wmClass, wmInstance;   // WM_CLASS (X11) or the app id (Wayland)
  bool focused = false;
  bool minimized = false;
  bool shown = false;                // on screen: mapped, not minimized, on the active workspace
  bool skipTaskbar = false;
};

// The windows of a GetWindows reply (JSON), in its order (front to back).
// Absent when the text is not such a list; an entry without a usable id is
// left out.
std::optional<std::vector<ShellWindow>> parseShellWindows(const std::string& json);

// The window number of a Meta.Window id.
inline uint32_t windowNumberOf(uint64_t metaId) { return static_cast<uint32_t>(metaId); }

}  // namespace handrel::linux_desktop
