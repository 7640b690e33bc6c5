#include "platform/linux/gnome/gnome_window_server.h"

#include <map>

#include "platform/linux/window_server/window_layer.h"

namespace handrel::linux_desktop {
namespace {

WindowType typeOf(MetaWindowType type) {
  switch (type) {
    case MetaWindowType::Normal: return WindowType::Normal;
    case MetaWindowType::Desktop: return WindowType::Desktop;
    case MetaWindowType::Dock: return WindowType::Dock;
    case MetaWindowType::Dialog:
    case MetaWindowType::ModalDialog: return WindowType::Dialog;
    case MetaWindowType::Toolbar: return WindowType::Toolbar;
    case MetaWindowType::Menu: return WindowType::Menu;
    case MetaWindowType::Utility: return WindowType::Utility;
    case MetaWindowType::Splashscreen: return WindowType::Splash;
    case MetaWindowType::DropdownMenu: return WindowType::DropdownMenu;
    // An X11 override-redirect window without a type is a client's own
    // pop-up (menus and lists of older toolkits).
    case MetaWindowType::PopupMenu:
    case MetaWindowType::OverrideOther: return WindowType::PopupMenu;
    case MetaWindowType::Tooltip: return WindowType::Tooltip;
    case MetaWindowType::Notification: return WindowType::Notification;
    case MetaWindowType::Combo: return WindowType::Combo;
    case MetaWindowType::Dnd: return WindowType::Dnd;
  }
  return WindowType::Normal;
}

Json infoOf(const ShellWindow& w, const std::string& owner) {
  namespace key = platform::window_info;
  Json info = Json::object();
  info[key::Number] = windowNumberOf(w.id);
  if (w.pid) info[key::OwnerPid] = *w.pid;
  info[key::OwnerName] = owner;
  info[key::Name] = w.title;
  info[key::Layer] = gnomeWindowLayer(w);
  // Mutter shows no window's own opacity (its actors' opacity is that of
  // the moment's effects): every window is opaque.
  info[key::Alpha] = 1.0;
  info[key::Bounds] = key::boundsOf(w.frame);
  return info;
}

const GnomeMonitor* find(const std::vector<GnomeMonitor>& monitors, uint32_t id) {
  for (const auto& m : monitors)
    if (m.id == id) return &m;
  return nullptr;
}

}  // namespace

int64_t gnomeWindowLayer(const ShellWindow& window) {
  WindowStates states;
  states.above = window.above;
  states.modal = window.type == MetaWindowType::ModalDialog;
  return windowLayer(typeOf(window.type), states);
}

GnomeWindowServer::GnomeWindowServer(ShellClient& shell, OwnerName ownerName)
    : shell_(shell), ownerName_(std::move(ownerName)) {}

std::optional<Json> GnomeWindowServer::windowInfoList(uint32_t options, uint32_t) {
  auto windows = shell_.windows();
  if (!windows) return std::nullopt;
  bool onScreenOnly = options & platform::window_list_option::OnScreenOnly;
  bool excludeDesktop = options & platform::window_list_option::ExcludeDesktopElements;
  Json list = Json::array();
  std::map<int32_t, std::string> owners;  // one look-up per process
  for (const auto& w : *windows) {
    if (onScreenOnly && !w.shown) continue;
    if (excludeDesktop && w.type == MetaWindowType::Desktop) continue;
    std::string owner;
    if (w.pid) {
      auto it = owners.find(*w.pid);
      if (it == owners.end()) it = owners.emplace(*w.pid, ownerName_(w)).first;
      owner = it->second;
    }
    list.push_back(infoOf(w, owner));
  }
  return list;
}

int64_t GnomeWindowServer::windowNumberAtPoint(Point bottomLeft, int64_t below) {
  auto frames = screenFrames();
  Point topLeft{bottomLeft.x, (frames.empty() ? 0 : frames.front().height) - bottomLeft.y};
  uint64_t belowId = 0;
  if (below != 0) {
    auto window = windowNumbered(static_cast<uint32_t>(below));
    if (!window) return 0;
    belowId = window->id;
  }
  auto hit = shell_.windowAt(topLeft, belowId);
  return hit ? static_cast<int64_t>(windowNumberOf(hit->id)) : 0;
}

std::optional<ShellClient::Hit> GnomeWindowServer::windowAt(Point topLeft) {
  auto hit = shell_.windowAt(topLeft, 0);
  if (!hit || hit->id == 0) return std::nullopt;
  return hit;
}

std::vector<Rect> GnomeWindowServer::screenFrames() {
  auto monitors = readGnomeMonitors(shell_.connection());
  if (monitors.empty()) return {};
  double height = monitors.front().bounds.height;  // the main one
  std::vector<Rect> frames;
  for (const auto& m : monitors)
    frames.push_back(Rect{m.bounds.x, height - m.bounds.y - m.bounds.height, m.bounds.width, m.bounds.height});
  return frames;
}

double GnomeWindowServer::statusBarThickness() { return shell_.topBarHeight().value_or(0); }

std::optional<std::vector<uint32_t>> GnomeWindowServer::activeDisplays(uint32_t maxDisplays) {
  auto monitors = readGnomeMonitors(shell_.connection());
  if (monitors.empty()) return std::nullopt;
  std::vector<uint32_t> ids;
  for (const auto& m : monitors)
    if (ids.size() < maxDisplays) ids.push_back(m.id);
  return ids;
}

Rect GnomeWindowServer::displayBounds(uint32_t displayId) {
  auto monitors = readGnomeMonitors(shell_.connection());
  const GnomeMonitor* m = find(monitors, displayId);
  return m ? m->bounds : Rect{};
}

bool GnomeWindowServer::displayIsMain(uint32_t displayId) {
  auto monitors = readGnomeMonitors(shell_.connection());
  const GnomeMonitor* m = find(monitors, displayId);
  return m && m->main;
}

bool GnomeWindowServer::preflightScreenCaptureAccess() { return true; }

std::optional<ShellWindow> GnomeWindowServer::windowMatching(int32_t pid, Rect frame, const std::string& title) {
  auto windows = shell_.windows();
  if (!windows) return std::nullopt;
  std::vector<const ShellWindow*> titled;
  for (const auto& w : *windows) {
    if (w.pid != pid) continue;
    if (sameFrame(w.frame, frame) || sameFrame(w.buffer, frame)) return w;
    if (!title.empty() && w.title == title) titled.push_back(&w);
  }
  if (titled.size() == 1) return *titled.front();
  return std::nullopt;
}

std::optional<ShellWindow> GnomeWindowServer::windowNumbered(uint32_t number) {
  auto windows = shell_.windows();
  if (!windows) return std::nullopt;
  for (auto& w : *windows)
    if (windowNumberOf(w.id) == number) return std::move(w);
  return std::nullopt;
}

}  // namespace handrel::linux_desktop
