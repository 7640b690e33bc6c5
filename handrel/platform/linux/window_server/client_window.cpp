#include "platform/linux/window_server/client_window.h"

#include <X11/Xatom.h>

#include <array>
#include <utility>

#include "platform/linux/x11/ewmh.h"

namespace handrel::linux_desktop {
namespace {

constexpr std::array<std::pair<const char*, WindowType>, 14> kTypes{{
    {"_NET_WM_WINDOW_TYPE_NORMAL", WindowType::Normal},
    {"_NET_WM_WINDOW_TYPE_DIALOG", WindowType::Dialog},
    {"_NET_WM_WINDOW_TYPE_SPLASH", WindowType::Splash},
    {"_NET_WM_WINDOW_TYPE_DESKTOP", WindowType::Desktop},
    {"_NET_WM_WINDOW_TYPE_DOCK", WindowType::Dock},
    {"_NET_WM_WINDOW_TYPE_TOOLBAR", WindowType::Toolbar},
    {"_NET_WM_WINDOW_TYPE_MENU", WindowType::Menu},
    {"_NET_WM_WINDOW_TYPE_UTILITY", WindowType::Utility},
    {"_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", WindowType::DropdownMenu},
    {"_NET_WM_WINDOW_TYPE_POPUP_MENU", WindowType::PopupMenu},
    {"_NET_WM_WINDOW_TYPE_COMBO", WindowType::Combo},
    {"_NET_WM_WINDOW_TYPE_TOOLTIP", WindowType::Tooltip},
    {"_NET_WM_WINDOW_TYPE_NOTIFICATION", WindowType::Notification},
    {"_NET_WM_WINDOW_TYPE_DND", WindowType::Dnd},
}};

// The first type of the list this code knows; normal when none is known.
WindowType typeOf(XConnection& x, Window window) {
  // The outer loop follows the order of the window's own list, not the table's: an unknown type
  // followed by the dock type gives Dock.
  for (Atom type : x.atoms(window, "_NET_WM_WINDOW_TYPE").value_or(std::vector<Atom>{}))
    for (const auto& [name, value] : kTypes)
      if (x.atom(name) == type) return value;
  return WindowType::Normal;
}

WindowStates statesOf(XConnection& x, Window window) {
  WindowStates states;
  for (Atom state : x.atoms(window, "_NET_WM_STATE").value_or(std::vector<Atom>{})) {
    if (state == x.atom("_NET_WM_STATE_ABOVE")) states.above = true;
    if (state == x.atom("_NET_WM_STATE_MODAL")) states.modal = true;
    if (state == x.atom("_NET_WM_STATE_HIDDEN")) states.hidden = true;
    if (state == x.atom("_NET_WM_STATE_SKIP_TASKBAR")) states.skipTaskbar = true;
  }
  return states;
}

double opacityOf(XConnection& x, Window window) {
  auto values = x.cardinals(window, "_NET_WM_WINDOW_OPACITY");
  if (!values || values->empty()) return 1;
  // The property is a 32-bit fraction of full opacity: 0xffffffff gives 1.0 and 0x80000000 about
  // 0.5. The mask drops whatever a wider long carries above those bits.
  return static_cast<double>(values->front() & 0xffffffffUL) / 4294967295.0;
}

// The client's rectangle in root coordinates, and the frame on screen: the
// client's rectangle grown by the frame the window manager draws, or shrunk
// by the shadow a client-decorated window draws.
bool readGeometry(XConnection& x, Window window, const XWindowAttributes& attributes, ClientWindow& out) {
  int rootX = 0, rootY = 0;
  Window child = None;
  // The x and y in the attributes are relative to the parent, which may be a window manager's
  // frame window, so the origin is translated to the root instead.
  if (!XTranslateCoordinates(x.display(), window, x.root(), 0, 0, &rootX, &rootY, &child)) return false;
  out.client = Rect{static_cast<double>(rootX), static_cast<double>(rootY), static_cast<double>(attributes.width),
                    static_cast<double>(attributes.height)};
  Extents frame = frameExtents(x, window);
  Extents shadow = clientShadowExtents(x, window);
  const Rect& client = out.client;
  // A client at (100, 130) of 800x600 with a frame of 30 on top and 1 on the other sides gives
  // (99, 100) and 802x631. Without a frame but with a shadow of 20 all round, it gives (120, 150)
  // and 760x560.
  out.frame = Rect{client.x - frame.left + shadow.left, client.y - frame.top + shadow.top,
                   client.width + frame.left + frame.right - shadow.left - shadow.right,
                   client.height + frame.top + frame.bottom - shadow.top - shadow.bottom};
  return true;
}

}  // namespace

std::string windowTitle(XConnection& x, Window window) {
  if (auto name = x.utf8Property(window, "_NET_WM_NAME")) return *name;
  return x.textProperty(window, XA_WM_NAME).value_or("");
}

std::optional<ClientWindow> readClientWindow(XConnection& x, Window window, ReadDepth depth) {
  uint64_t errorsBefore = x.errors().count();
  ClientWindow out;
  out.id = window;
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(x.display(), window, &attributes)) return std::nullopt;
  out.type = typeOf(x, window);
  if (!readGeometry(x, window, attributes, out)) return std::nullopt;
  out.pid = windowPid(x, window);
  out.states = statesOf(x, window);
  // Compositing managers (mutter) keep a minimised window's frame mapped.
  out.viewable = attributes.map_state == IsViewable && !out.states.hidden;
  if (depth == ReadDepth::Full) {
    out.title = windowTitle(x, window);
    out.alpha = opacityOf(x, window);
  }
  if (x.errors().count() != errorsBefore) return std::nullopt;
  return out;
}

}  // namespace handrel::linux_desktop
