/*
 * Answers capture requests from data that the constructor reads out of the scene and nothing
 * changes afterwards, so calls read it without a lock. The mutex covers only the call counters and
 * the number of calls in progress. Each of the two capture calls holds a CallGuard, takes its
 * ordinal, sleeps for the delay scripted for that ordinal, throws if an error is scripted, and
 * only then builds its result. A screenshot is painted in layers: background, windows, menu bar.
 */
#include "platform/sim/sim_screen_capture.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>
#include <stdexcept>
#include <thread>

#include "image/draw.h"
#include "image/png.h"
#include "platform/platform_error.h"

namespace handrel::sim {
namespace {

// Checked before the output image is allocated, so an oversized request throws instead of
// reserving the memory.
constexpr int64_t kLargestSide = 16384;

std::vector<double> numbersOf(const Json& list) {
  std::vector<double> out;
  for (const auto& v : list)
    if (v.is_number()) out.push_back(v.get<double>());
  return out;
}

Image readPicture(const Scene& scene, const std::string& file) {
  auto picture = image::readPngFile(scene.resolve(file));
  if (!picture) throw std::runtime_error("cannot read the PNG picture " + scene.resolve(file));
  return std::move(*picture);
}

// The pixels a rectangle of points covers once scaled, edges rounded.
image::PixelRect pixelsOf(const Rect& points, double scaleX, double scaleY) {
  // Edges are rounded rather than sizes, so rectangles that touch in points also touch in pixels.
  // At scale 1, spans 0 to 10.5 and 10.5 to 21 become 0 to 11 and 11 to 21; rounding each width of
  // 10.5 would give 11 twice and an overlap.
  int64_t x0 = std::llround(points.minX() * scaleX), x1 = std::llround(points.maxX() * scaleX);
  int64_t y0 = std::llround(points.minY() * scaleY), y1 = std::llround(points.maxY() * scaleY);
  return image::PixelRect{x0, y0, x1 - x0, y1 - y0};
}

// Draws a picture into a target rectangle: copied row by row when no
// scaling is needed, else resampled.
void drawPicture(const Image& picture, Image& image, image::PixelRect target) {
  if (picture.width != target.width || picture.height != target.height) {
    image::drawImage(picture, image, target);
    return;
  }
  // Clips the target to the image. With target.x at -5 and a width of 20, columns 0 to 14 are
  // written, and reading starts at picture column 5.
  const int64_t x0 = std::max<int64_t>(0, target.x), x1 = std::min(image.width, target.x + target.width);
  const int64_t y0 = std::max<int64_t>(0, target.y), y1 = std::min(image.height, target.y + target.height);
  // A target wholly to the left or right would give a negative copy length below; one wholly above
  // or below just leaves the loop without rows.
  if (x0 >= x1) return;
  for (int64_t y = y0; y < y1; ++y) {
    const uint8_t* from = picture.pixel(x0 - target.x, y - target.y);
    std::copy(from, from + (x1 - x0) * 4, image.pixel(x0, y));
  }
}

}  // namespace

std::optional<Color> colorOf(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  const std::string text = value.get<std::string>();
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  unsigned rgb = 0;
  for (size_t k = 1; k < 7; ++k) {
    char c = text[k];
    int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) return std::nullopt;
    rgb = rgb * 16 + static_cast<unsigned>(digit);
  }
  // "#FF8000" gives red 1.0, green 128 / 255 or about 0.502, and blue 0, fully opaque.
  return Color{((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, 1.0};
}

SimScreenCapture::SimScreenCapture(const Scene& scene) {
  const Json& section = objectOrEmpty(scene.root, "capture");

  // Absent and empty differ: without a "displays" array each display of the scene is shareable,
  // while an empty array shares none.
  std::optional<std::set<int64_t>> shareable;
  if (section.contains("displays") && section["displays"].is_array()) {
    shareable.emplace();
    for (const auto& id : section["displays"])
      if (id.is_number()) shareable->insert(id.get<int64_t>());
  }
  for (const auto& d : arrayOrEmpty(scene.root, "displays")) {
    int64_t id = integerOr(d, "id", 0);
    if (shareable && !shareable->count(id)) continue;
    displays_.push_back(Display{static_cast<uint32_t>(id), rectOf(d.value("box", Json())), boolOr(d, "main", false)});
  }
  for (const auto& a : arrayOrEmpty(scene.root, "apps"))
    applications_.push_back(
        platform::ShareableApplication{stringOr(a, "bundle_id", ""), static_cast<int32_t>(integerOr(a, "pid", 0))});

  for (const auto& w : arrayOrEmpty(section, "windows")) {
    Window window;
    window.pid = static_cast<int32_t>(integerOr(w, "pid", 0));
    window.frame = rectOf(w.value("box", Json()));
    if (auto file = optionalString(w, "image")) window.picture = readPicture(scene, *file);
    // A missing or malformed colour leaves the window's default white.
    window.color = colorOf(w.value("color", Json())).value_or(window.color);
    windows_.push_back(std::move(window));
  }

  const Json& menuBar = objectOrEmpty(section, "menu_bar");
  // The capture section's own height wins, then the scene's status bar thickness, then the
  // built-in 24 points.
  menuBarHeight_ = numberOr(menuBar, "height", numberOr(scene.root, "status_bar_thickness", menuBarHeight_));
  menuBarColor_ = colorOf(menuBar.value("color", Json())).value_or(menuBarColor_);
  if (auto file = optionalString(menuBar, "image")) menuBarPicture_ = readPicture(scene, *file);

  contentDelaysMs_ = numbersOf(arrayOrEmpty(section, "content_delays_ms"));
  screenshotDelaysMs_ = numbersOf(arrayOrEmpty(section, "screenshot_delays_ms"));
  contentError_ = optionalString(section, "content_error");
  screenshotError_ = optionalString(section, "screenshot_error");
}

SimScreenCapture::~SimScreenCapture() {
  std::unique_lock lock(mutex_);
  // Members are destroyed only after this returns, so a call still sleeping in its delay can
  // finish with them intact. Callers must not start a new call once destruction has begun.
  idle_.wait(lock, [&] { return inProgress_ == 0; });
}

SimScreenCapture::CallGuard::CallGuard(SimScreenCapture& owner) : owner_(owner) {
  std::lock_guard lock(owner_.mutex_);
  ++owner_.inProgress_;
}

SimScreenCapture::CallGuard::~CallGuard() {
  // Notified under the lock: once the destructor sees no call in progress,
  // this guard no longer touches the object.
  std::lock_guard lock(owner_.mutex_);
  --owner_.inProgress_;
  owner_.idle_.notify_all();
}

void SimScreenCapture::delay(const std::vector<double>& delaysMs, int index) {
  // Calls beyond the end of the list run without delay: with a single entry of 200, only call 0
  // waits, for 200 ms.
  if (index < 0 || static_cast<size_t>(index) >= delaysMs.size() || delaysMs[index] <= 0) return;
  std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(delaysMs[index]));
}

int SimScreenCapture::contentQueries() {
  std::lock_guard lock(mutex_);
  return contentQueries_;
}

int SimScreenCapture::screenshots() {
  std::lock_guard lock(mutex_);
  return screenshots_;
}

platform::ShareableContent SimScreenCapture::shareableContent(bool, bool) {
  CallGuard guard(*this);
  int index;
  {
    std::lock_guard lock(mutex_);
    // The ordinal is taken under the lock but the delay is slept outside it, so overlapping calls
    // wait side by side and the counters stay readable.
    index = contentQueries_++;
  }
  delay(contentDelaysMs_, index);
  // Thrown after counting and waiting, so a scripted failure can also be a slow one; the guard
  // still ends the call as the exception unwinds.
  if (contentError_) throw platform::PlatformError(*contentError_);
  platform::ShareableContent content;
  for (const auto& d : displays_) content.displays.push_back(platform::ShareableDisplay{d.id, d.frame});
  content.applications = applications_;
  return content;
}

Image SimScreenCapture::captureImage(const platform::ContentFilter& filter,
                                     const platform::StreamConfiguration& configuration) {
  CallGuard guard(*this);
  int index;
  {
    std::lock_guard lock(mutex_);
    index = screenshots_++;
  }
  delay(screenshotDelaysMs_, index);
  if (screenshotError_) throw platform::PlatformError(*screenshotError_);

  const Rect& source = configuration.sourceRect;
  const int64_t width = configuration.width > 0 ? configuration.width : std::llround(source.width);
  const int64_t height = configuration.height > 0 ? configuration.height : std::llround(source.height);
  // The test on the source size also keeps the scale divisions below from dividing by zero.
  if (width <= 0 || height <= 0 || width > kLargestSide || height > kLargestSide || source.width <= 0 ||
      source.height <= 0)
    throw platform::PlatformError("The stream configuration is invalid: " + std::to_string(width) + " x " +
                                  std::to_string(height) + " pixels");

  Image image(width, height);
  image::fillRect(image, image::PixelRect{0, 0, width, height}, configuration.backgroundColor);
  const double scaleX = static_cast<double>(width) / source.width;
  const double scaleY = static_cast<double>(height) / source.height;
  // Global points to points of the captured source rectangle.
  const double originX = filter.display.frame.x + source.x, originY = filter.display.frame.y + source.y;

  std::set<int32_t> included;
  for (const auto& app : filter.includedApplications) included.insert(app.pid);
  // The list runs front to back, so it is painted in reverse and nearer windows cover farther
  // ones.
  for (auto w = windows_.rbegin(); w != windows_.rend(); ++w) {
    if (!included.count(w->pid)) continue;
    // For a display at x 1440 and a source rectangle starting at 100, a window at 1500 lands at
    // -40, or pixel -80 at scale 2; the part left of the image is cut off.
    Rect local{w->frame.x - originX, w->frame.y - originY, w->frame.width, w->frame.height};
    image::PixelRect target = pixelsOf(local, scaleX, scaleY);
    if (w->picture)
      drawPicture(*w->picture, image, target);
    else
      image::fillRect(image, target, w->color);
  }

  bool mainDisplay = false;
  // A display id that is not in the list leaves the flag false, so no menu bar is drawn.
  for (const auto& d : displays_)
    if (d.id == filter.display.displayId) mainDisplay = d.main;
  if (filter.includeMenuBar.value_or(true) && mainDisplay) drawMenuBar(image, scaleY);
  return image;
}

void SimScreenCapture::drawMenuBar(Image& image, double scaleY) const {
  // The strip spans the full image width, and its height follows the vertical scale: 24 points at
  // scale 2 fill 48 rows.
  image::PixelRect strip{0, 0, image.width, std::llround(menuBarHeight_ * scaleY)};
  if (menuBarPicture_)
    drawPicture(*menuBarPicture_, image, strip);
  else
    image::fillRect(image, strip, menuBarColor_);
}

}  // namespace handrel::sim
