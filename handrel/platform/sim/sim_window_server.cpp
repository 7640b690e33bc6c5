/*
 * Answers window-server queries from state that the constructor copies out of a scene once.
 * Windows stay in scene order, which doubles as stacking order, so hit testing and the information
 * list walk the same vector from the front. Scene rectangles are measured from the top left;
 * screen frames and hit-test points cross to bottom-left coordinates through the height of the
 * main display. After construction only the call counter changes.
 */
#include "platform/sim/sim_window_server.h"

#include <algorithm>

namespace handrel::sim {
namespace {

// Copies a scene key into the information dictionary under the server's key.
void copyKey(const Json& from, const char* key, Json& info, const char* serverKey) {
  if (from.contains(key)) info[serverKey] = from[key];
}

}  // namespace

// A scene window: friendly keys become the server's keys; "bounds" replaces
// the dictionary made from "box"; "info" is merged last, verbatim. An entry
// that is not an object is listed as it is.
SimWindowServer::Window SimWindowServer::windowOf(const Json& w) {
  Window window;
  if (!w.is_object()) {
    // The number stays 0, so such an entry appears in the list but is never hit.
    window.info = w;
    return window;
  }
  Json info = Json::object();
  namespace key = platform::window_info;
  copyKey(w, "id", info, key::Number);
  copyKey(w, "pid", info, key::OwnerPid);
  copyKey(w, "owner", info, key::OwnerName);
  copyKey(w, "title", info, key::Name);
  copyKey(w, "layer", info, key::Layer);
  copyKey(w, "alpha", info, key::Alpha);
  if (w.contains("box")) info[key::Bounds] = key::boundsOf(rectOf(w["box"]));
  copyKey(w, "bounds", info, key::Bounds);
  for (const auto& [key, value] : objectOrEmpty(w, "info").items()) info[key] = value;
  window.info = std::move(info);
  window.number = integerOr(w, "id", 0);
  // Hit testing uses "box" alone; a "bounds" or "info" override changes only what the list
  // reports.
  window.frame = rectOf(w.value("box", Json()));
  window.listed = boolOr(w, "listed", true);
  return window;
}

SimWindowServer::SimWindowServer(const Scene& scene) {
  for (const auto& d : arrayOrEmpty(scene.root, "displays")) {
    Display display;
    display.id = static_cast<uint32_t>(integerOr(d, "id", 0));
    display.bounds = rectOf(d.value("box", Json()));
    display.main = boolOr(d, "main", false);
    displays_.push_back(display);
  }
  displayQueryFails_ = boolOr(objectOrEmpty(scene.root, "failures"), "display_list", false);
  windowListFails_ = boolOr(objectOrEmpty(scene.root, "failures"), "window_list", false);
  for (const auto& w : arrayOrEmpty(scene.root, "windows")) windows_.push_back(windowOf(w));
  screenCaptureAllowed_ = boolOr(objectOrEmpty(scene.root, "permissions"), "screen_capture", true);
  // The field's initial value is its own fallback, so a scene without this key keeps 24.
  statusBarThickness_ = numberOr(scene.root, "status_bar_thickness", statusBarThickness_);
}

const SimWindowServer::Display* SimWindowServer::findDisplay(uint32_t id) const {
  for (const auto& d : displays_)
    if (d.id == id) return &d;
  return nullptr;
}

std::optional<Json> SimWindowServer::windowInfoList(uint32_t, uint32_t) {
  ++windowListCalls_;
  if (windowListFails_) return std::nullopt;
  Json list = Json::array();
  for (const auto& w : windows_)
    if (w.listed) list.push_back(w.info);
  return list;
}

double SimWindowServer::mainScreenHeight() {
  auto frames = screenFrames();
  return frames.empty() ? 0 : frames.front().height;
}

// With a first screen 900 high, a point 100 above the bottom becomes y = 800 from the top.
// Unlisted windows still take hits, since only windowInfoList looks at that flag.
int64_t SimWindowServer::windowNumberAtPoint(Point bottomLeft, int64_t below) {
  // Back to top-left coordinates with the height of the first screen.
  Point p{bottomLeft.x, mainScreenHeight() - bottomLeft.y};
  size_t start = 0;
  if (below != 0) {
    auto it = std::find_if(windows_.begin(), windows_.end(), [&](const Window& w) { return w.number == below; });
    if (it == windows_.end()) return 0;
    // The search resumes just behind the given window: index 2 starts it at 3.
    start = static_cast<size_t>(it - windows_.begin()) + 1;
  }
  for (size_t k = start; k < windows_.size(); ++k) {
    const Window& w = windows_[k];
    if (w.number == 0) continue;
    // Left and top edges are inside, right and bottom edges outside, so adjoining windows do not
    // both claim a shared edge.
    if (p.x >= w.frame.minX() && p.x < w.frame.maxX() && p.y >= w.frame.minY() && p.y < w.frame.maxY())
      return w.number;
  }
  return 0;
}

std::vector<Rect> SimWindowServer::screenFrames() {
  // Screens in bottom-left coordinates: the main display first.
  std::vector<Rect> frames;
  const Display* main = nullptr;
  // There is no early exit: of several flagged displays the last one wins, and with none flagged
  // the first display stands in.
  for (const auto& d : displays_)
    if (d.main) main = &d;
  if (!main && !displays_.empty()) main = &displays_.front();
  if (!main) return frames;
  double height = main->bounds.height;
  // With a main height of 900, a display at y = 100 and 600 high gets y = 900 - 100 - 600 = 200.
  auto flip = [&](const Rect& r) { return Rect{r.x, height - r.y - r.height, r.width, r.height}; };
  frames.push_back(flip(main->bounds));
  for (const auto& d : displays_)
    if (&d != main) frames.push_back(flip(d.bounds));
  return frames;
}

double SimWindowServer::statusBarThickness() { return statusBarThickness_; }

std::optional<std::vector<uint32_t>> SimWindowServer::activeDisplays(uint32_t maxDisplays) {
  if (displayQueryFails_) return std::nullopt;
  std::vector<uint32_t> ids;
  for (const auto& d : displays_) {
    if (ids.size() >= maxDisplays) break;
    ids.push_back(d.id);
  }
  return ids;
}

Rect SimWindowServer::displayBounds(uint32_t id) {
  const Display* d = findDisplay(id);
  return d ? d->bounds : Rect{};
}

bool SimWindowServer::displayIsMain(uint32_t id) {
  const Display* d = findDisplay(id);
  // Reports the scene's flag alone; the first-display fallback in screenFrames does not show here.
  return d && d->main;
}

bool SimWindowServer::preflightScreenCaptureAccess() { return screenCaptureAllowed_; }

}  // namespace handrel::sim
