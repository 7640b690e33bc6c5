#include "platform/linux/x11/window_manager_sync.h"

#include <poll.h>

#include <chrono>
#include <cmath>

namespace handrel::linux_desktop {

WindowManagerSync::WindowManagerSync(XConnection& x) : x_(x) {
  XSetWindowAttributes attributes{};
  attributes.event_mask = StructureNotifyMask;
  attributes.override_redirect = False;
  window_ = XCreateWindow(x_.display(), x_.root(), -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                          CWEventMask | CWOverrideRedirect, &attributes);
}

WindowManagerSync::~WindowManagerSync() {
  if (window_ != None) XDestroyWindow(x_.display(), window_);
}

bool WindowManagerSync::wait(double seconds) {
  if (window_ == None) return false;
  Display* display = x_.display();
  // A size other than the last one, so that the change is a real one.
  width_ = width_ == 1 ? 2 : 1;
  XResizeWindow(display, window_, width_, 1);
  XFlush(display);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == ConfigureNotify && event.xconfigure.window == window_ &&
          event.xconfigure.width == static_cast<int>(width_))
        return true;
    }
    const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(std::ceil(left * 1000)));
  }
}

}  // namespace handrel::linux_desktop
