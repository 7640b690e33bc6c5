#include "platform/linux/x11/ewmh.h"

#include <algorithm>
#include <cmath>

#include "platform/linux/x11/stacking.h"

namespace handrel::linux_desktop {
namespace {

// Source indication of a request from a pager or taskbar, which window
// managers honour without focus-stealing checks.
constexpr long kSourcePager = 2;

// _NET_MOVERESIZE_WINDOW's first word: the gravity in the low byte, which of
// x, y, width, height are given in bits 8 to 11, the source from bit 12.
// Static gravity: x and y are the client's own top-left corner, which every
// window manager reads the same way (north-west is read as the frame's or
// the client's corner depending on the window manager).
constexpr long kStaticGravity = 10;
constexpr long kGivesX = 1L << 8, kGivesY = 1L << 9, kGivesWidth = 1L << 10, kGivesHeight = 1L << 11;
constexpr int kSourceShift = 12;

std::optional<Extents> extentsOf(XConnection& x, Window window, const char* property) {
  auto values = x.cardinals(window, property);
  if (!values || values->size() < 4) return std::nullopt;
  auto v = [&](size_t k) { return static_cast<long>(static_cast<int32_t>((*values)[k])); };
  return Extents{v(0), v(1), v(2), v(3)};
}

// The frame as the client's place in its top-level window shows it.
Extents measuredExtents(XConnection& x, Window window) {
  auto top = topLevelOf(x, window);
  if (!top || *top == window) return {};
  XWindowAttributes frame{}, client{};
  int dx = 0, dy = 0;
  Window child = None;
  if (!XGetWindowAttributes(x.display(), *top, &frame) || !XGetWindowAttributes(x.display(), window, &client) ||
      !XTranslateCoordinates(x.display(), window, *top, 0, 0, &dx, &dy, &child))
    return {};
  const long border = frame.border_width;
  const long left = border + dx, topWidth = border + dy;
  const long right = frame.width + 2 * border - left - client.width;
  const long bottom = frame.height + 2 * border - topWidth - client.height;
  return Extents{std::max(0L, left), std::max(0L, right), std::max(0L, topWidth), std::max(0L, bottom)};
}

// Sends a client message about `window` to the window manager.
void sendToWindowManager(XConnection& x, Window window, const char* type, std::initializer_list<long> words) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = x.atom(type);
  event.xclient.format = 32;
  int k = 0;
  for (long word : words) event.xclient.data.l[k++] = word;
  XSendEvent(x.display(), x.root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(x.display());
}

}  // namespace

std::vector<Window> clientList(XConnection& x) {
  return x.windows(x.root(), "_NET_CLIENT_LIST").value_or(std::vector<Window>{});
}

std::optional<Window> activeWindow(XConnection& x) {
  auto values = x.windows(x.root(), "_NET_ACTIVE_WINDOW");
  if (!values || values->empty() || values->front() == None) return std::nullopt;
  return values->front();
}

std::optional<int32_t> windowPid(XConnection& x, Window window) {
  auto values = x.cardinals(window, "_NET_WM_PID");
  if (!values || values->empty() || values->front() == 0) return std::nullopt;
  return static_cast<int32_t>(values->front());
}

Extents frameExtents(XConnection& x, Window window) {
  if (auto set = extentsOf(x, window, "_NET_FRAME_EXTENTS")) return *set;
  return measuredExtents(x, window);
}

Extents clientShadowExtents(XConnection& x, Window window) {
  return extentsOf(x, window, "_GTK_FRAME_EXTENTS").value_or(Extents{});
}

std::optional<bool> allowsAction(XConnection& x, Window window, const char* action) {
  auto supported = x.atoms(x.root(), "_NET_SUPPORTED").value_or(std::vector<Atom>{});
  if (std::find(supported.begin(), supported.end(), x.atom("_NET_WM_ALLOWED_ACTIONS")) == supported.end())
    return std::nullopt;
  auto allowed = x.atoms(window, "_NET_WM_ALLOWED_ACTIONS").value_or(std::vector<Atom>{});
  return std::find(allowed.begin(), allowed.end(), x.atom(action)) != allowed.end();
}

void requestActivation(XConnection& x, Window window, Window current) {
  sendToWindowManager(x, window, "_NET_ACTIVE_WINDOW",
                      {kSourcePager, static_cast<long>(x.serverTime()), static_cast<long>(current)});
}

bool requestMoveResize(XConnection& x, Window window, std::optional<Point> frameTopLeft,
                       std::optional<Size> frameSize) {
  auto clients = clientList(x);
  if (std::find(clients.begin(), clients.end(), window) == clients.end()) return false;
  // The frame of the window list is the client grown by the window
  // manager's frame and shrunk by the client's own shadow.
  Extents frame = frameExtents(x, window);
  Extents shadow = clientShadowExtents(x, window);
  long flags = kStaticGravity | (kSourcePager << kSourceShift);
  long clientX = 0, clientY = 0, clientWidth = 0, clientHeight = 0;
  if (frameTopLeft) {
    flags |= kGivesX | kGivesY;
    clientX = std::lround(frameTopLeft->x) + frame.left - shadow.left;
    clientY = std::lround(frameTopLeft->y) + frame.top - shadow.top;
  }
  if (frameSize) {
    clientWidth = std::lround(frameSize->width) - frame.left - frame.right + shadow.left + shadow.right;
    clientHeight = std::lround(frameSize->height) - frame.top - frame.bottom + shadow.top + shadow.bottom;
    if (clientWidth <= 0 || clientHeight <= 0) return false;
  } else {
    // A move names the size the client has: fluxbox takes a size left out
    // for its frame's, and so grows the window by its title bar each time.
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(x.display(), window, &attributes)) return false;
    clientWidth = attributes.width;
    clientHeight = attributes.height;
  }
  flags |= kGivesWidth | kGivesHeight;
  sendToWindowManager(x, window, "_NET_MOVERESIZE_WINDOW", {flags, clientX, clientY, clientWidth, clientHeight});
  return true;
}

}  // namespace handrel::linux_desktop
