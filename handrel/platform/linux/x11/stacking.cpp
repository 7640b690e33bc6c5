#include "platform/linux/x11/stacking.h"

#include <algorithm>
#include <map>

#include "platform/linux/x11/ewmh.h"

namespace handrel::linux_desktop {
namespace {

// The root's children, bottom to top; empty when the tree cannot be read.
std::vector<Window> rootChildren(XConnection& x) {
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(x.display(), x.root(), &root, &parent, &children, &count)) return {};
  std::vector<Window> bottomToTop(children, children + count);
  if (children) XFree(children);
  return bottomToTop;
}

bool hasWmState(XConnection& x, Window window) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const Atom wmState = x.atom("WM_STATE");
  const bool has = XGetWindowProperty(x.display(), window, wmState, 0, 0, False, wmState, &type, &format, &count,
                                      &after, &data) == Success &&
                   type == wmState;
  if (data) XFree(data);
  return has;
}

// The client inside a frame the window manager does not list: the window
// itself or one of its descendants, at most `depth` levels down, that has
// WM_STATE (which the window manager sets on every client it manages).
std::optional<Window> clientInside(XConnection& x, Window window, int depth) {
  if (hasWmState(x, window)) return window;
  if (depth == 0) return std::nullopt;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(x.display(), window, &root, &parent, &children, &count)) return std::nullopt;
  std::vector<Window> below(children, children + count);
  if (children) XFree(children);
  for (Window child : below)
    if (auto client = clientInside(x, child, depth - 1)) return client;
  return std::nullopt;
}

}  // namespace

std::optional<Window> topLevelOf(XConnection& x, Window window) {
  for (int depth = 0; depth < 64; ++depth) {
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x.display(), window, &root, &parent, &children, &count)) return std::nullopt;
    if (children) XFree(children);
    if (parent == root || parent == 0) return window;
    window = parent;
  }
  return std::nullopt;
}

std::vector<FramedClient> framedClientsFrontToBack(XConnection& x) {
  // The window manager's order, back to front: the stacking list, then the
  // clients it leaves out (in mapping order).
  std::vector<Window> clients = x.windows(x.root(), "_NET_CLIENT_LIST_STACKING").value_or(std::vector<Window>{});
  for (Window client : clientList(x))
    if (std::find(clients.begin(), clients.end(), client) == clients.end()) clients.push_back(client);

  std::map<Window, size_t> height;  // a frame's place among the root's children, bottom first
  const std::vector<Window> children = rootChildren(x);
  for (size_t k = 0; k < children.size(); ++k) height[children[k]] = k;

  struct Placed {
    FramedClient framed;
    size_t frameHeight, managerOrder;
  };
  std::vector<Placed> placed;
  for (size_t k = 0; k < clients.size(); ++k) {
    auto frame = topLevelOf(x, clients[k]);
    if (!frame) continue;  // gone
    auto at = height.find(*frame);
    if (at == height.end()) continue;  // reparented or gone since the root was read
    placed.push_back(Placed{FramedClient{clients[k], *frame}, at->second, k});
  }
  // Viewable frames of clients the window manager leaves out of its lists
  // (i3 lists no dock).
  std::vector<bool> framesListed(children.size(), false);
  for (const Placed& p : placed) framesListed[p.frameHeight] = true;
  for (size_t k = 0; k < children.size(); ++k) {
    if (framesListed[k]) continue;
    XWindowAttributes attributes{};
    // (i3's frames are override-redirect windows; popups have no WM_STATE.)
    if (!XGetWindowAttributes(x.display(), children[k], &attributes) || attributes.map_state != IsViewable ||
        attributes.c_class == InputOnly)
      continue;
    if (auto client = clientInside(x, children[k], 2))
      placed.push_back(Placed{FramedClient{*client, children[k]}, k, clients.size()});
  }
  std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
    if (a.frameHeight != b.frameHeight) return a.frameHeight > b.frameHeight;
    return a.managerOrder > b.managerOrder;
  });
  std::vector<FramedClient> frontToBack;
  for (const Placed& p : placed) frontToBack.push_back(p.framed);
  return frontToBack;
}

std::vector<Window> clientsFrontToBack(XConnection& x) {
  std::vector<Window> clients;
  for (const FramedClient& framed : framedClientsFrontToBack(x)) clients.push_back(framed.client);
  return clients;
}

}  // namespace handrel::linux_desktop
