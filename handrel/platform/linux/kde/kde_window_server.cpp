/*
 * Answers window and display queries from KWin's window list and the compositor's outputs.
 * Listings and hit tests go through listedWindows, which filters by the option bits and keeps the
 * front-to-back order, while windowMatching and surfaceOrigin search the unfiltered list for one
 * process's window. The first output serves as the main display, and its height converts between
 * the top-left coordinates used by KWin and the bottom-left ones of windowNumberAtPoint and
 * screenFrames. Nothing is cached between calls, so two calls in a row may see different windows.
 */
#include "platform/linux/kde/kde_window_server.h"

#include <cmath>
#include <map>

namespace handrel::linux_desktop {
namespace {

// A window without a process gets no owner pid entry at all, and windowInfoList passes an empty
// owner name for it.
Json infoOf(const KWinWindow& w, const std::string& owner) {
  namespace key = platform::window_info;
  Json info = Json::object();
  info[key::Number] = w.number;
  if (w.pid) info[key::OwnerPid] = *w.pid;
  info[key::OwnerName] = owner;
  info[key::Name] = w.caption;
  info[key::Layer] = windowLayer(w.type, w.states);
  info[key::Alpha] = w.opacity;
  info[key::Bounds] = key::boundsOf(w.frame);
  return info;
}

bool sameSize(const Rect& r, Size s) {
  return std::fabs(r.width - s.width) < kFrameTolerance && std::fabs(r.height - s.height) < kFrameTolerance;
}

// The one element of a list, else null.
template <typename T>
const T* only(const std::vector<const T*>& list) {
  // Several candidates count as no match, so a caller never picks one of them by chance.
  return list.size() == 1 ? list.front() : nullptr;
}

}  // namespace

KdeWindowServer::KdeWindowServer(KWinWindows& windows, const Outputs* outputs, OwnerName ownerName,
                                 bool captureAvailable)
    : windows_(windows), outputs_(outputs), ownerName_(std::move(ownerName)), captureAvailable_(captureAvailable) {}

std::optional<std::vector<KWinWindow>> KdeWindowServer::listedWindows(uint32_t options) {
  auto all = windows_.list();
  // Absent means that the list could not be read; an empty vector means that no window passed the
  // filter.
  if (!all) return std::nullopt;
  const bool onScreenOnly = options & platform::window_list_option::OnScreenOnly;
  const bool excludeDesktop = options & platform::window_list_option::ExcludeDesktopElements;
  std::vector<KWinWindow> windows;
  for (auto& window : *all) {
    if (onScreenOnly && !window.shown) continue;
    if (excludeDesktop && window.type == WindowType::Desktop) continue;
    windows.push_back(std::move(window));
  }
  return windows;
}

// The second argument is ignored, so the listing is never narrowed to the windows around a given
// one.
std::optional<Json> KdeWindowServer::windowInfoList(uint32_t options, uint32_t) {
  auto windows = listedWindows(options);
  if (!windows) return std::nullopt;
  Json list = Json::array();
  std::map<int32_t, std::string> owners;  // one look-up per process
  for (const auto& window : *windows) {
    std::string owner;
    if (window.pid) {
      auto it = owners.find(*window.pid);
      // The name is asked for with the first window of each process and reused: three windows of
      // one process cost one call.
      if (it == owners.end()) it = owners.emplace(*window.pid, ownerName_(window)).first;
      owner = it->second;
    }
    list.push_back(infoOf(window, owner));
  }
  return list;
}

int64_t KdeWindowServer::windowNumberAtPoint(Point bottomLeft, int64_t below) {
  auto main = mainDisplay();
  // Flips y against the main display's height: with 1080 points, a point 200 above the bottom is
  // 880 below the top.
  Point topLeft{bottomLeft.x, (main ? main->height : 0) - bottomLeft.y};
  auto hit = windowAt(topLeft, below);
  return hit ? static_cast<int64_t>(hit->number) : 0;
}

std::optional<KWinWindow> KdeWindowServer::windowAt(Point topLeft) { return windowAt(topLeft, 0); }

std::optional<KWinWindow> KdeWindowServer::windowAt(Point topLeft, int64_t below) {
  auto windows = listedWindows(platform::window_list_option::OnScreenOnly |
                               platform::window_list_option::ExcludeDesktopElements);
  if (!windows) return std::nullopt;
  size_t start = 0;
  // Starts behind the given window. With windows 7, 4 and 9 from the front and below = 4, only 9
  // is tested; 0 starts at the front.
  if (below != 0) {
    while (start < windows->size() && static_cast<int64_t>((*windows)[start].number) != below) ++start;
    // The number is searched in the filtered list, so a hidden, desktop or closed window gives no
    // hit rather than a search from the front.
    if (start == windows->size()) return std::nullopt;
    ++start;
  }
  for (size_t k = start; k < windows->size(); ++k)
    if ((*windows)[k].frame.contains(topLeft)) return std::move((*windows)[k]);
  return std::nullopt;
}

std::optional<Rect> KdeWindowServer::mainDisplay() {
  if (!outputs_) return std::nullopt;
  auto outputs = outputs_->list();
  if (outputs.empty()) return std::nullopt;
  return outputs.front().bounds;
}

std::vector<Rect> KdeWindowServer::screenFrames() {
  if (!outputs_) return {};
  auto outputs = outputs_->list();
  if (outputs.empty()) return {};
  const double height = outputs.front().bounds.height;
  std::vector<Rect> frames;
  // The same flip for rectangles, whose origin becomes the bottom edge. With a main display 1080
  // high, a display 1024 high placed right below it (y = 1080) gets y = -1024, and the main one
  // gets 0.
  for (const auto& o : outputs)
    frames.push_back(Rect{o.bounds.x, height - o.bounds.y - o.bounds.height, o.bounds.width, o.bounds.height});
  return frames;
}

double KdeWindowServer::statusBarThickness() {
  auto main = mainDisplay();
  auto areas = windows_.screenAreas();
  if (!main || !areas) return 0;
  for (const auto& area : *areas)
    if (sameFrame(area.screen, *main)) return std::max(0.0, area.work.y - area.screen.y);
  return 0;
}

// Having no displays is reported as absent, whereas a limit of 0 gives an empty list. Otherwise
// the first displays in output order are returned, up to the limit.
std::optional<std::vector<uint32_t>> KdeWindowServer::activeDisplays(uint32_t maxDisplays) {
  if (!outputs_) return std::nullopt;
  auto outputs = outputs_->list();
  if (outputs.empty()) return std::nullopt;
  std::vector<uint32_t> ids;
  for (const auto& o : outputs)
    if (ids.size() < maxDisplays) ids.push_back(o.id);
  return ids;
}

Rect KdeWindowServer::displayBounds(uint32_t displayId) {
  if (outputs_)
    for (const auto& o : outputs_->list())
      if (o.id == displayId) return o.bounds;
  // An unknown id gives a default rectangle, not an error.
  return Rect{};
}

bool KdeWindowServer::displayIsMain(uint32_t displayId) {
  if (outputs_)
    for (const auto& o : outputs_->list())
      if (o.id == displayId) return o.main;
  return false;
}

bool KdeWindowServer::preflightScreenCaptureAccess() { return captureAvailable_; }

uint32_t KdeWindowServer::windowMatching(int32_t pid, Rect frame, const std::string& title) {
  auto windows = windows_.list();
  if (!windows) return 0;
  // The pointers refer to elements of the local list, which must stay unchanged until the choice
  // is made.
  std::vector<const KWinWindow*> titled, sized;
  for (const auto& w : *windows) {
    if (w.pid != pid) continue;
    // A matching frame or buffer wins at once, so of several the frontmost is taken. Title and
    // size are weaker hints, used only after the whole list has been searched.
    if (sameFrame(w.frame, frame) || sameFrame(w.buffer, frame)) return w.number;
    if (!title.empty() && w.caption == title) titled.push_back(&w);
    if (sameSize(w.frame, {frame.width, frame.height}) || sameSize(w.buffer, {frame.width, frame.height}))
      sized.push_back(&w);
  }
  // With two windows titled "Notes", sized 800x600 and 400x300, and a 400x300 frame that matches
  // neither position, the title is ambiguous and the size picks the second.
  if (const KWinWindow* w = only(titled)) return w->number;
  if (const KWinWindow* w = only(sized)) return w->number;
  return 0;
}

std::optional<Point> KdeWindowServer::surfaceOrigin(int32_t pid, const std::string& title, Size surfaceSize) {
  auto windows = windows_.list();
  if (!windows) return std::nullopt;
  std::vector<const KWinWindow*> both, titled, sized;
  for (const auto& w : *windows) {
    if (w.pid != pid || w.type == WindowType::Desktop) continue;
    const bool titleMatches = !title.empty() && w.caption == title;
    const bool sizeMatches = sameSize(w.buffer, surfaceSize) || sameSize(w.frame, surfaceSize);
    if (titleMatches && sizeMatches) both.push_back(&w);
    if (titleMatches) titled.push_back(&w);
    if (sizeMatches) sized.push_back(&w);
  }
  // Title and size together are trusted even when several windows fit, taking the frontmost;
  // either one alone has to be unique.
  const KWinWindow* window = !both.empty() ? both.front() : only(titled) ? only(titled) : only(sized);
  if (!window) return std::nullopt;
  if (window->x11Window) return Point{0, 0};
  // The buffer's corner is used, not the frame's, because the two differ when the client draws its
  // own shadow: extents relative to the surface count from the buffer.
  return Point{window->buffer.x, window->buffer.y};
}

}  // namespace handrel::linux_desktop
