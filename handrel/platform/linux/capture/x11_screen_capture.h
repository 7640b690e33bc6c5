#pragma once
// Screen capture on an X11 desktop.
//
// Displays are the RandR monitors; applications come from the running
// application list the composition provides. A screenshot draws only the
// top-level windows (frames and popups) of the included applications, bottom
// to top, over the background colour, each from its own off-screen pixmap so
// that the parts other windows cover show too; with `includeMenuBar` the
// docks that reserve a top strut (the panel standing for the menu bar) are
// drawn as well. A filter that includes no application shows the background
// (and that panel) only: nothing of any window the caller did not name.
// Pixels travel through shared memory when the server allows it.
//
// Off-screen pixmaps exist only for windows the Composite extension
// redirects: the constructor redirects every child of the root for the life
// of the service (automatic redirection: the server still paints the screen
// itself), so windows mapped later are covered too.
//
// Each call opens an X connection of its own: a capture abandoned after a
// time-out may still run when the next one starts.

#include <functional>
#include <memory>
#include <vector>

#include "platform/linux/x11/x_connection.h"
#include "platform/screen_capture.h"

namespace handrel::linux_desktop {

class X11ScreenCapture : public platform::ScreenCapture {
 public:
  // The running applications that may be shared, read through the given
  // connection; called from capture threads, so it must be safe to call
  // from any thread.
  using ApplicationLister = std::function<std::vector<platform::ShareableApplication>(XConnection&)>;

  explicit X11ScreenCapture(ApplicationLister applications);
  ~X11ScreenCapture() override;

  // Throws PlatformError when the X server cannot be reached.
  platform::ShareableContent shareableContent(bool excludeDesktopWindows, bool onScreenWindowsOnly) override;
  // Throws PlatformError when the server cannot be reached, the size asked
  // for is invalid, the server keeps no off-screen pixmaps (no Composite) or
  // the display's pixels cannot be read.
  Image captureImage(const platform::ContentFilter& filter,
                     const platform::StreamConfiguration& configuration) override;

 private:
  ApplicationLister applications_;
  // Holds the redirection: it lasts as long as this connection.
  std::unique_ptr<XConnection> redirection_;
  bool redirected_ = false;
};

}  // namespace handrel::linux_desktop
