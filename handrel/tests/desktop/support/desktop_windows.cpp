#include "desktop_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <memory>

#include "wait_until.h"

namespace handrel::testing {
namespace {

// Xlib's default handler ends the process on an error such as BadWindow, which a window closed
// between being listed and being read would cause.
int ignoreError(Display*, XErrorEvent*) { return 0; }

// A connection for one read, with X errors ignored while it is open.
class Connection {
 public:
  Connection() : display_(XOpenDisplay(nullptr)), previous_(XSetErrorHandler(ignoreError)) {}
  ~Connection() {
    // Closed before the old handler returns, because closing still delivers pending errors. The
    // handler is shared by the whole process, so connections must be closed in the reverse order
    // of opening.
    if (display_) XCloseDisplay(display_);
    XSetErrorHandler(previous_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  Display* get() const { return display_; }

 private:
  Display* display_;
  XErrorHandler previous_;
};

// A CARDINAL or WINDOW array property (32-bit items, delivered as longs).
std::vector<unsigned long> longsProperty(Display* display, Window window, const char* name, Atom type) {
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::vector<unsigned long> values;
  // Reads up to 65536 items. A window without the property still gives Success, but with format 0,
  // so the result is empty.
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1 << 16, False, type,
                         &actualType, &format, &count, &after, &data) == Success &&
      data && format == 32) {
    // Xlib hands over 32-bit items as C longs, 8 bytes wide on 64-bit Linux, so reading them as
    // uint32_t would split the values.
    auto* items = reinterpret_cast<unsigned long*>(data);
    values.assign(items, items + count);
  }
  if (data) XFree(data);
  return values;
}

bool viewable(Display* display, Window window) {
  XWindowAttributes attributes;
  // IsViewable needs the window and its ancestors to be mapped; it does not tell whether another
  // window covers it.
  return XGetWindowAttributes(display, window, &attributes) && attributes.map_state == IsViewable;
}

std::vector<Window> childrenOf(Display* display, Window window) {
  Window root = None, parent = None;
  Window* children = nullptr;
  unsigned count = 0;
  std::vector<Window> out;
  if (XQueryTree(display, window, &root, &parent, &children, &count)) out.assign(children, children + count);
  if (children) XFree(children);
  return out;
}

bool hasWmState(Display* display, Window window) {
  Atom wmState = XInternAtom(display, "WM_STATE", False), type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool has = XGetWindowProperty(display, window, wmState, 0, 0, False, wmState, &type, &format, &count, &after,
                                &data) == Success &&
             type == wmState;
  if (data) XFree(data);
  return has;
}

// The window manager's clients: its client list, and the windows with
// WM_STATE in the root's children and theirs (i3 lists no dock).
std::vector<unsigned long> managedClients(Display* display) {
  Window root = DefaultRootWindow(display);
  std::vector<unsigned long> clients = longsProperty(display, root, "_NET_CLIENT_LIST", XA_WINDOW);
  auto add = [&](Window w) {
    if (hasWmState(display, w) && std::find(clients.begin(), clients.end(), w) == clients.end()) clients.push_back(w);
  };
  for (Window top : childrenOf(display, root)) {
    add(top);
    for (Window child : childrenOf(display, top)) add(child);
  }
  return clients;
}

}  // namespace

std::optional<ScreenInfo> defaultScreen() {
  Connection connection;
  Display* display = connection.get();
  if (!display) return std::nullopt;
  int screen = DefaultScreen(display);
  return ScreenInfo{DisplayWidth(display, screen), DisplayHeight(display, screen), DefaultDepth(display, screen)};
}

bool serverHasExtension(const std::string& name) {
  Connection connection;
  int opcode = 0, event = 0, error = 0;
  return connection.get() && XQueryExtension(connection.get(), name.c_str(), &opcode, &event, &error);
}

std::vector<unsigned long> viewableClientWindowsOfPid(pid_t pid) {
  Connection connection;
  Display* display = connection.get();
  std::vector<unsigned long> windows;
  if (!display) return windows;
  for (unsigned long window : managedClients(display)) {
    auto pids = longsProperty(display, window, "_NET_WM_PID", XA_CARDINAL);
    if (pids.size() == 1 && static_cast<pid_t>(pids[0]) == pid && viewable(display, window)) {
      windows.push_back(window);
    }
  }
  return windows;
}

std::optional<WindowFrame> clientWindowFrame(unsigned long window) {
  Connection connection;
  Display* display = connection.get();
  XWindowAttributes attributes;
  if (!display || !XGetWindowAttributes(display, window, &attributes)) return std::nullopt;
  int x = 0, y = 0;
  Window child = None;
  // The window's own x and y are relative to its parent, often a frame added by the window
  // manager. Translating its origin gives root coordinates: a client at (4, 28) inside a
  // borderless frame at (100, 50) gives (104, 78).
  if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child)) {
    return std::nullopt;
  }
  return WindowFrame{x, y, attributes.width, attributes.height};
}

std::optional<Image> screenPixels() {
  Connection connection;
  Display* display = connection.get();
  if (!display) return std::nullopt;
  int screen = DefaultScreen(display);
  int width = DisplayWidth(display, screen), height = DisplayHeight(display, screen);
  XImage* image = XGetImage(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!image) return std::nullopt;
  Visual* visual = DefaultVisual(display, screen);
  Image pixels(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      unsigned long pixel = XGetPixel(image, x, y);
      uint8_t* out = pixels.pixel(x, y);
      // The shifts fit a visual with 8 bits per channel and red in the highest of the three bytes:
      // pixel 0x336699 gives 0x33, 0x66, 0x99. Alpha is set to opaque.
      out[0] = static_cast<uint8_t>((pixel & visual->red_mask) >> 16);
      out[1] = static_cast<uint8_t>((pixel & visual->green_mask) >> 8);
      out[2] = static_cast<uint8_t>(pixel & visual->blue_mask);
      out[3] = 255;
    }
  }
  XDestroyImage(image);
  return pixels;
}

bool waitForScreenColour(int64_t x, int64_t y, const std::string& hex, double seconds) {
  return waitUntil(
      [&] {
        auto screen = screenPixels();
        // A failed capture, or a point past the right or bottom edge, counts as no match and is
        // polled again until the time is up.
        return screen && x < screen->width && y < screen->height && rgbHex(*screen, x, y) == hex;
      },
      seconds);
}

std::optional<pid_t> activeWindowPid() {
  Connection connection;
  Display* display = connection.get();
  if (!display) return std::nullopt;
  auto active = longsProperty(display, DefaultRootWindow(display), "_NET_ACTIVE_WINDOW", XA_WINDOW);
  // The window manager may report None when no window has the focus, so that is treated like an
  // absent property.
  if (active.size() != 1 || active[0] == None) return std::nullopt;
  auto pids = longsProperty(display, active[0], "_NET_WM_PID", XA_CARDINAL);
  if (pids.size() != 1) return std::nullopt;
  return static_cast<pid_t>(pids[0]);
}

}  // namespace handrel::testing
