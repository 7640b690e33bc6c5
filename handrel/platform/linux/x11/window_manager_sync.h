#pragma once
// Waiting until the window manager has handled everything sent before, so
// that keymap changes (which every client, the window manager first, reloads
// its keymap on) never pile up in its queue: a window of ours that is never
// mapped is resized, which the X server turns into a configure request to
// the window manager (it redirects the root's children); the window manager
// applies such requests of windows it does not manage as they come (every
// one does, from openbox to i3, KWin and mutter, unlike the EWMH requests
// each supports in part), and the size change that follows is waited for. X
// delivers a client's events in order, so the change comes after the window
// manager has handled what came before the request. Without a window
// manager the server applies the change at once.

#include <X11/Xlib.h>

#include "platform/linux/x11/x_connection.h"

namespace handrel::linux_desktop {

class WindowManagerSync {
 public:
  // Creates the window on the connection (which must not be read by others
  // while `wait` runs).
  explicit WindowManagerSync(XConnection& x);
  ~WindowManagerSync();
  WindowManagerSync(const WindowManagerSync&) = delete;
  WindowManagerSync& operator=(const WindowManagerSync&) = delete;

  // True when the window manager answered within `seconds`; false after the
  // deadline, or at once when the window could not be made. Other events
  // read from the connection meanwhile are dropped.
  bool wait(double seconds);

 private:
  XConnection& x_;
  Window window_ = None;
  unsigned width_ = 1;
};

}  // namespace handrel::linux_desktop
