#include "platform/linux/capture/top_levels.h"

#include <X11/extensions/XRes.h>

#include <map>

#include "platform/linux/window_server/client_window.h"
#include "platform/linux/x11/ewmh.h"
#include "platform/linux/x11/stacking.h"

namespace handrel::linux_desktop {
namespace {

// The process of the client that created the window, from the X resource
// extension (for popups that carry no _NET_WM_PID).
std::optional<int32_t> creatorPid(XConnection& x, Window window) {
  XResClientIdSpec spec{window, XRES_CLIENT_ID_PID_MASK};
  long count = 0;
  XResClientIdValue* values = nullptr;
  std::optional<int32_t> pid;
  if (XResQueryClientIds(x.display(), 1, &spec, &count, &values) != Success) return pid;
  for (long k = 0; k < count && !pid; ++k) {
    if (XResGetClientIdType(&values[k]) == XRES_CLIENT_ID_PID) {
      pid_t value = XResGetClientPid(&values[k]);
      if (value > 0) pid = value;
    }
  }
  XResClientIdsDestroy(count, values);
  return pid;
}

bool reservesTopStrut(XConnection& x, Window client) {
  // Both properties list left, right, top, bottom, so index 2 is the top. A complete partial strut
  // decides alone, even when its top is 0; the older property counts only when the partial one is
  // absent or short.
  if (auto partial = x.cardinals(client, "_NET_WM_STRUT_PARTIAL"); partial && partial->size() >= 12)
    return (*partial)[2] > 0;
  auto strut = x.cardinals(client, "_NET_WM_STRUT");
  return strut && strut->size() >= 4 && (*strut)[2] > 0;
}

struct Owner {
  std::optional<int32_t> pid;
  bool topDock = false;
  bool minimised = false;  // compositing managers keep such frames mapped
  std::optional<Rect> shown;
};

// The part of a frame the window manager shows: the client grown by the
// frame's extents. Mutter's frame windows are larger, with borders for
// resizing that its compositor never draws (their pixels are black).
std::optional<Rect> shownPartOf(XConnection& x, const ClientWindow& client) {
  const Extents frame = frameExtents(x, client.id);
  const Rect& c = client.client;
  return Rect{c.x - frame.left, c.y - frame.top, c.width + frame.left + frame.right,
              c.height + frame.top + frame.bottom};
}

// Each managed client's top-level window (its frame) with the client's owner.
std::map<Window, Owner> ownersOfFrames(XConnection& x) {
  std::map<Window, Owner> owners;
  for (const FramedClient& framed : framedClientsFrontToBack(x)) {
    const Window client = framed.client;
    Owner owner;
    owner.pid = windowPid(x, client);
    if (!owner.pid) owner.pid = creatorPid(x, client);
    auto read = readClientWindow(x, client, ReadDepth::Geometry);
    owner.topDock = read && read->type == WindowType::Dock && reservesTopStrut(x, client);
    owner.minimised = read && read->states.hidden;
    if (read) owner.shown = shownPartOf(x, *read);
    owners.emplace(framed.frame, owner);  // the frontmost client of a shared frame
  }
  return owners;
}

}  // namespace

std::vector<TopLevel> viewableTopLevels(XConnection& x) {
  std::vector<TopLevel> stack;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(x.display(), x.root(), &root, &parent, &children, &count)) return stack;
  std::vector<Window> bottomToTop(children, children + count);
  if (children) XFree(children);

  const auto owners = ownersOfFrames(x);
  for (Window window : bottomToTop) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(x.display(), window, &attributes)) continue;
    if (attributes.c_class == InputOnly || attributes.map_state != IsViewable) continue;
    TopLevel top;
    top.id = window;
    const int border = attributes.border_width;
    top.frame = Rect{static_cast<double>(attributes.x), static_cast<double>(attributes.y),
                     static_cast<double>(attributes.width + 2 * border),
                     static_cast<double>(attributes.height + 2 * border)};
    top.format = DrawableFormat{attributes.visual, attributes.depth};
    if (auto owner = owners.find(window); owner != owners.end()) {
      if (owner->second.minimised) continue;
      top.pid = owner->second.pid;
      top.topDock = owner->second.topDock;
      top.shown = owner->second.shown;
    } else {
      top.pid = windowPid(x, window);
      if (!top.pid) top.pid = creatorPid(x, window);
    }
    stack.push_back(top);
  }
  return stack;
}

}  // namespace handrel::linux_desktop
