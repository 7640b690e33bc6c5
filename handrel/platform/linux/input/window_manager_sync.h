#pragma once
// Waiting until the window manager has handled everything sent before, so
// that keymap changes (which every client, the window manager first, reloads
// its keymap on) never pile up in its queue: it is asked for the frame
// extents of a window of ours that is never mapped (EWMH
// _NET_REQUEST_FRAME_EXTENTS), and its answer, a property change on that
// window, is waited for. X delivers a client's events in order, so the answer
// comes after the window manager has handled what came before the request.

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

  // True when the window manager answered within `seconds`. False at once
  // when it does not announce the request (or there is none), and after the
  // deadline. Other events read from the connection meanwhile are dropped.
  bool wait(double seconds);

 private:
  XConnection& x_;
  Window window_ = None;
  Atom request_ = None, extents_ = None;
};

}  // namespace handrel::linux_desktop
