#include "platform/linux/x11/ewmh.h"

namespace handrel::x11 {
namespace {

// Source indication of a request from a pager or taskbar, which window
// managers honour without focus-stealing checks.
constexpr long kSourcePager = 2;

Extents extentsOf(XConnection& x, Window window, const char* property) {
  auto values = x.cardinals(window, property);
  if (!values || values->size() < 4) return {};
  auto v = [&](size_t k) { return static_cast<long>(static_cast<int32_t>((*values)[k])); };
  return Extents{v(0), v(1), v(2), v(3)};
}

}  // namespace

std::vector<Window> clientList(XConnection& x) {
  return x.windows(x.root(), "_NET_CLIENT_LIST").value_or(std::vector<Window>{});
}

std::vector<Window> clientsFrontToBack(XConnection& x) {
  auto stacking = x.windows(x.root(), "_NET_CLIENT_LIST_STACKING").value_or(std::vector<Window>{});
  return std::vector<Window>(stacking.rbegin(), stacking.rend());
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

Extents frameExtents(XConnection& x, Window window) { return extentsOf(x, window, "_NET_FRAME_EXTENTS"); }

Extents clientShadowExtents(XConnection& x, Window window) { return extentsOf(x, window, "_GTK_FRAME_EXTENTS"); }

void requestActivation(XConnection& x, Window window, Window current) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = x.atom("_NET_ACTIVE_WINDOW");
  event.xclient.format = 32;
  event.xclient.data.l[0] = kSourcePager;
  event.xclient.data.l[1] = static_cast<long>(x.serverTime());
  event.xclient.data.l[2] = static_cast<long>(current);
  XSendEvent(x.display(), x.root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(x.display());
}

}  // namespace handrel::x11
