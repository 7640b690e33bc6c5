#pragma once
// Screen capture on KDE Plasma's Wayland session, through KWin's
// org.kde.KWin.ScreenShot2 (granted by the helper's desktop entry).
//
// Displays are the compositor's outputs; applications come from the running
// application list the composition provides. A screenshot draws only the
// windows of the included applications (their popups too: KWin lists them
// as windows of the same process), bottom to top, over the background
// colour, each captured on its own by KWin so that the parts other windows
// cover show too; with `includeMenuBar` the docks along the top of the main
// display (the panel standing for the menu bar) are drawn as well. A filter
// that includes no application shows the background (and that panel) only.
// When every window shown over the area is one of those (the desktop's own
// aside) and none is translucent, the screen shows just that composition:
// then one capture of the area is taken, and the background painted where
// none of the windows lies (a window's see-through parts then show the
// desktop rather than the background).
//
// Threads: each call on a capture thread of the core; calls may overlap
// (each makes its own D-Bus calls and reads its own pipes).

#include <functional>
#include <optional>
#include <vector>

#include "platform/linux/capture/compose.h"
#include "platform/linux/kde/kwin/kwin_screenshots.h"
#include "platform/linux/kde/kwin/kwin_windows.h"
#include "platform/linux/kde/wayland/outputs.h"
#include "platform/screen_capture.h"

namespace handrel::linux_desktop {

class KdeScreenCapture : public platform::ScreenCapture {
 public:
  // The running applications that may be shared; safe to call from any
  // thread.
  using ApplicationLister = std::function<std::vector<platform::ShareableApplication>()>;

  // `outputs` may be null (no Wayland connection): no displays then.
  KdeScreenCapture(KWinWindows& windows, KWinScreenshots& screenshots, const Outputs* outputs,
                   ApplicationLister applications);

  // Throws PlatformError when KWin's window list cannot be read.
  platform::ShareableContent shareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly) override;
  // Throws PlatformError when the size asked for is invalid, the window list
  // cannot be read, or KWin refuses a screenshot (no grant).
  Image captureImage(const platform::ContentFilter& filter,
                     const platform::StreamConfiguration& configuration) override;

 private:
  // The area as the screen shows it, in points; absent when KWin gives none
  // (throws when it refuses).
  std::optional<Image> capturedScreen(const Box& area);

  KWinWindows& windows_;
  KWinScreenshots& screenshots_;
  const Outputs* outputs_;
  ApplicationLister applications_;
};

}  // namespace handrel::linux_desktop
