#include "platform/sim/sim_window_server.h"

#include <algorithm>

namespace handrel::sim {

SimWindowServer::SimWindowServer(const Scene& scene) {
  for (const auto& d : arrayOrEmpty(scene.root, "displays")) {
    Display display;
    display.id = static_cast<uint32_t>(integerOr(d, "id", 0));
    display.bounds = rectOf(d.value("box", Json()));
    display.main = boolOr(d, "main", false);
    displays_.push_back(display);
  }
  displayQueryFails_ = boolOr(objectOrEmpty(scene.root, "failures"), "display_list", false);
  screenCaptureAllowed_ = boolOr(objectOrEmpty(scene.root, "permissions"), "screen_capture", true);
}

const SimWindowServer::Display* SimWindowServer::findDisplay(uint32_t id) const {
  for (const auto& d : displays_)
    if (d.id == id) return &d;
  return nullptr;
}

std::optional<Json> SimWindowServer::windowInfoList(uint32_t, uint32_t) { return Json::array(); }

int64_t SimWindowServer::windowNumberAtPoint(Point, int64_t) { return 0; }

std::vector<Rect> SimWindowServer::screenFrames() {
  // Screens in bottom-left coordinates: the main display first.
  std::vector<Rect> frames;
  const Display* main = nullptr;
  for (const auto& d : displays_)
    if (d.main) main = &d;
  if (!main && !displays_.empty()) main = &displays_.front();
  if (!main) return frames;
  double height = main->bounds.height;
  auto flip = [&](const Rect& r) { return Rect{r.x, height - r.y - r.height, r.width, r.height}; };
  frames.push_back(flip(main->bounds));
  for (const auto& d : displays_)
    if (&d != main) frames.push_back(flip(d.bounds));
  return frames;
}

double SimWindowServer::statusBarThickness() { return 24; }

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
  return d && d->main;
}

bool SimWindowServer::preflightScreenCaptureAccess() { return screenCaptureAllowed_; }

}  // namespace handrel::sim
