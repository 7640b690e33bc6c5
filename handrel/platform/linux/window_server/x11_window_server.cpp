#include "platform/linux/window_server/x11_window_server.h"

#include <map>

#include "platform/linux/window_server/monitors.h"
#include "platform/linux/x11/ewmh.h"
#include "platform/linux/x11/stacking.h"

namespace handrel::linux_desktop {
namespace {

Json infoOf(const ClientWindow& w, const std::string& owner) {
  namespace key = platform::window_info;
  Json info = Json::object();
  info[key::Number] = static_cast<uint32_t>(w.id);
  // A window without a known pid gets no pid key at all, and its owner name is empty.
  if (w.pid) info[key::OwnerPid] = *w.pid;
  info[key::OwnerName] = owner;
  info[key::Name] = w.title;
  info[key::Layer] = windowLayer(w.type, w.states);
  info[key::Alpha] = w.alpha;
  info[key::Bounds] = key::boundsOf(w.frame);
  return info;
}

const Monitor* mainOf(const std::vector<Monitor>& monitors) {
  for (const auto& m : monitors)
    if (m.main) return &m;
  return nullptr;
}

}  // namespace

X11WindowServer::X11WindowServer(XConnection& x, OwnerName ownerName, bool captureAvailable)
    : x_(x), ownerName_(std::move(ownerName)), captureAvailable_(captureAvailable) {}

std::vector<ClientWindow> X11WindowServer::listedWindows(uint32_t options, ReadDepth depth) {
  bool onScreenOnly = options & platform::window_list_option::OnScreenOnly;
  bool excludeDesktop = options & platform::window_list_option::ExcludeDesktopElements;
  std::vector<ClientWindow> windows;
  for (Window id : clientsFrontToBack(x_)) {
    auto window = readClientWindow(x_, id, depth);
    if (!window) continue;  // gone while the list was read
    if (onScreenOnly && !window->viewable) continue;
    if (excludeDesktop && window->type == WindowType::Desktop) continue;
    windows.push_back(std::move(*window));
  }
  return windows;
}

std::optional<Json> X11WindowServer::windowInfoList(uint32_t options, uint32_t) {
  Json list = Json::array();
  std::map<int32_t, std::string> owners;  // one look-up per process
  for (const auto& window : listedWindows(options, ReadDepth::Full)) {
    std::string owner;
    if (window.pid) {
      auto it = owners.find(*window.pid);
      // The name is looked up with the first listed window of the process, its frontmost, and
      // reused for the others.
      if (it == owners.end()) it = owners.emplace(*window.pid, ownerName_(*window.pid, window.id)).first;
      owner = it->second;
    }
    list.push_back(infoOf(window, owner));
  }
  return list;
}

int64_t X11WindowServer::windowNumberAtPoint(Point bottomLeft, int64_t below) {
  auto frames = screenFrames();
  // With a main monitor 1080 high, a y of 1000 from the bottom becomes 80 from the top. This
  // relies on screenFrames putting the main monitor first.
  Point topLeft{bottomLeft.x, (frames.empty() ? 0 : frames.front().height) - bottomLeft.y};
  auto hit = windowAt(topLeft, below);
  return hit ? static_cast<int64_t>(hit->id) : 0;
}

std::optional<ClientWindow> X11WindowServer::windowAt(Point topLeft) { return windowAt(topLeft, 0); }

std::optional<ClientWindow> X11WindowServer::windowAt(Point topLeft, int64_t below) {
  auto windows = listedWindows(
      platform::window_list_option::OnScreenOnly | platform::window_list_option::ExcludeDesktopElements,
      ReadDepth::Geometry);
  size_t start = 0;
  if (below != 0) {
    while (start < windows.size() && static_cast<int64_t>(windows[start].id) != below) ++start;
    if (start == windows.size()) return std::nullopt;
    // Steps past `below` itself, so that window cannot be the hit.
    ++start;
  }
  for (size_t k = start; k < windows.size(); ++k)
    if (windows[k].frame.contains(topLeft)) return std::move(windows[k]);
  return std::nullopt;
}

std::vector<Rect> X11WindowServer::screenFrames() {
  auto monitors = readMonitors(x_);
  const Monitor* main = mainOf(monitors);
  if (!main) return {};
  double height = main->bounds.height;
  // With a main monitor 1080 high, another at top 0 and 1440 high gets y = 1080 - 0 - 1440 = -360,
  // as its bottom edge lies below the main one's.
  auto flip = [&](const Rect& r) { return Rect{r.x, height - r.y - r.height, r.width, r.height}; };
  std::vector<Rect> frames{flip(main->bounds)};
  for (const auto& m : monitors)
    if (&m != main) frames.push_back(flip(m.bounds));
  return frames;
}

double X11WindowServer::statusBarThickness() {
  auto monitors = readMonitors(x_);
  const Monitor* main = mainOf(monitors);
  return main ? topStripHeight(dockTopStruts(x_), main->bounds) : 0;
}

std::optional<std::vector<uint32_t>> X11WindowServer::activeDisplays(uint32_t maxDisplays) {
  auto monitors = readMonitors(x_);
  if (monitors.empty()) return std::nullopt;
  std::vector<uint32_t> ids;
  // Cut off at the caller's limit; a limit of 0 gives an empty list, distinct from the absent one
  // for no monitors.
  for (const auto& m : monitors)
    if (ids.size() < maxDisplays) ids.push_back(m.id);
  return ids;
}

Rect X11WindowServer::displayBounds(uint32_t displayId) {
  for (const auto& m : readMonitors(x_))
    if (m.id == displayId) return m.bounds;
  return Rect{};
}

bool X11WindowServer::displayIsMain(uint32_t displayId) {
  for (const auto& m : readMonitors(x_))
    if (m.id == displayId) return m.main;
  return false;
}

bool X11WindowServer::preflightScreenCaptureAccess() { return captureAvailable_; }

uint32_t X11WindowServer::windowMatching(int32_t pid, Rect frame, const std::string& title) {
  std::vector<Window> titled;
  // Options of 0 filter nothing out, so minimised and desktop windows are candidates too.
  for (const auto& w : listedWindows(0, ReadDepth::Geometry)) {
    if (w.pid != pid) continue;
    // Some toolkits (Qt 5) give their window's client area, without the
    // window manager's frame.
    if (sameFrame(w.frame, frame) || sameFrame(w.client, frame)) return static_cast<uint32_t>(w.id);
    // The geometry read left the title empty, so it is fetched here, only for windows of this
    // process that miss on the frame. The loop goes on because a frame match further back still
    // beats a title match.
    if (!title.empty() && windowTitle(x_, w.id) == title) titled.push_back(w.id);
  }
  // Several windows with the same title cannot be told apart, so they give 0 rather than a guess.
  return titled.size() == 1 ? static_cast<uint32_t>(titled.front()) : 0;
}

}  // namespace handrel::linux_desktop
