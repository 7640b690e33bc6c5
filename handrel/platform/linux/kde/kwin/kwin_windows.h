#pragma once
// KWin's windows as its scripting interface shows them, and the window
// operations done through short scripts (kwin_scripts.h): the list front to
// back, activation, moving and resizing, the pointer's position and the
// screens' work areas.
//
// A window is KWin's managed window (Wayland and Xwayland clients alike,
// docks and desktops included; KWin 5.27 lists xdg popups with them). Its
// number is derived from KWin's window id (a UUID, stable for the window's
// life) by WindowNumbers, so it stays the same while the window exists, in
// this process and the next.

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/kde/kwin/kwin_scripts.h"
#include "platform/linux/window_server/window_layer.h"
#include "values/geometry.h"

namespace handrel::linux_desktop {

struct KWinWindow {
  std::string uuid;                    // KWin's internalId
  uint32_t number = 0;                 // WindowNumbers' number of the uuid
  std::optional<int32_t> pid;          // absent when KWin knows none
  std::string caption;
  std::string resourceClass;           // WM_CLASS class, or the Wayland app id
  std::string resourceName;            // WM_CLASS instance
  std::string desktopFileName;         // the desktop entry KWin matched ("" when none)
  std::optional<uint32_t> x11Window;   // the X11 window of an Xwayland client
  WindowType type = WindowType::Normal;
  WindowStates states;                 // above, modal, minimised, skip taskbar
  bool active = false;
  bool shown = false;                  // on the current desktop, not minimised, not hidden
  double opacity = 1;
  Rect frame;                          // global top-left coordinates, decoration included
  Rect buffer;                         // the surface's rectangle (client-side shadows included)
  int64_t managedOrder = 0;            // its place among the windows in the order KWin began managing them
};

// Numbers for window ids: the first 31 bits of the UUID (never 0), the next
// free number on a collision. Safe from any thread.
class WindowNumbers {
 public:
  uint32_t numberOf(const std::string& uuid);
  // The uuid of a number given before; absent otherwise.
  std::optional<std::string> uuidOf(uint32_t number) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, uint32_t> numbers_;
  std::map<uint32_t, std::string> uuids_;
};

// The JSON a window list script answers, as windows front to back; the
// numbers come from `numbers`. Entries that are not well-formed are left
// out; absent when the text is not a JSON array.
std::optional<std::vector<KWinWindow>> parseWindowList(const std::string& json, WindowNumbers& numbers);

// A screen's full area and its work area (without the panels' struts).
struct ScreenArea {
  Rect screen;
  Rect work;
};

class KWinWindows {
 public:
  explicit KWinWindows(KWinScripts& scripts) : scripts_(scripts) {}

  // Every managed window front to back; absent when the script fails.
  std::optional<std::vector<KWinWindow>> list();
  // Unminimises and activates the window (KWin raises it); true when KWin
  // reports it active afterwards.
  bool activate(const std::string& uuid);
  // Unminimises every window of a process; true when it has one.
  bool unhide(int32_t pid);
  // Moves the frame's top-left corner and/or resizes it; true when the
  // window exists (KWin applies it asynchronously, within its constraints).
  bool moveResize(const std::string& uuid, std::optional<Point> position, std::optional<Size> size);
  // The pointer's position.
  std::optional<Point> cursor();
  // Each screen's area in KWin's order; absent when the script fails.
  std::optional<std::vector<ScreenArea>> screenAreas();

  WindowNumbers& numbers() { return numbers_; }
  KWinScripts& scripts() { return scripts_; }

 private:
  KWinScripts& scripts_;
  WindowNumbers numbers_;
};

}  // namespace handrel::linux_desktop
