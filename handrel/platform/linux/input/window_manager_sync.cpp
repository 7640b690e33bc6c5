/*
 * Sends the window manager a frame extents request for a private window, then reads the connection
 * until the property change on that window arrives or the time runs out.
 */
#include "platform/linux/input/window_manager_sync.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace handrel::linux_desktop {

WindowManagerSync::WindowManagerSync(XConnection& x) : x_(x) {
  request_ = x_.atom("_NET_REQUEST_FRAME_EXTENTS");
  extents_ = x_.atom("_NET_FRAME_EXTENTS");
  XSetWindowAttributes attributes{};
  // Without this mask the server would not report the property change that wait looks for.
  attributes.event_mask = PropertyChangeMask;
  attributes.override_redirect = False;
  window_ = XCreateWindow(x_.display(), x_.root(), -10, -10, 1, 1, 0, CopyFromParent, InputOnly, CopyFromParent,
                          CWEventMask | CWOverrideRedirect, &attributes);
}

WindowManagerSync::~WindowManagerSync() {
  if (window_ != None) XDestroyWindow(x_.display(), window_);
}

bool WindowManagerSync::wait(double seconds) {
  auto supported = x_.atoms(x_.root(), "_NET_SUPPORTED");
  if (window_ == None || !supported || std::find(supported->begin(), supported->end(), request_) == supported->end())
    return false;
  Display* display = x_.display();
  XEvent request{};
  request.xclient.type = ClientMessage;
  request.xclient.window = window_;
  request.xclient.message_type = request_;
  request.xclient.format = 32;
  XSendEvent(display, x_.root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
  XFlush(display);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    // Xlib may already hold events in its own queue, where poll cannot see them, so the queue is
    // drained before sleeping on the socket.
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      if (event.type == PropertyNotify && event.xproperty.window == window_ && event.xproperty.atom == extents_)
        return true;
    }
    const double left = std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    pollfd fd{ConnectionNumber(display), POLLIN, 0};
    // Rounded up so that a remainder below a millisecond sleeps for 1 ms instead of spinning with
    // a timeout of 0.
    poll(&fd, 1, static_cast<int>(std::ceil(left * 1000)));
  }
}

}  // namespace handrel::linux_desktop
