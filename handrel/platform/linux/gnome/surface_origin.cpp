#include "platform/linux/gnome/surface_origin.h"

#include <cmath>

namespace handrel::linux_desktop {
namespace {

constexpr double kTolerance = 2;
// The most decorations add around a surface (a title bar and borders).
constexpr double kDecorationMargin = 64;

bool sameSize(const Rect& r, Size s) {
  return std::fabs(r.width - s.width) < kTolerance && std::fabs(r.height - s.height) < kTolerance;
}

// The origin of a surface of `size` that `w` shows exactly (its buffer or
// its frame), or inside its decorations when `inset` is allowed.
std::optional<Point> originIn(const ShellWindow& w, Size size, bool inset) {
  if (sameSize(w.buffer, size)) return Point{w.buffer.x, w.buffer.y};
  if (sameSize(w.frame, size)) return Point{w.frame.x, w.frame.y};
  if (!inset) return std::nullopt;
  double dx = w.frame.width - size.width, dy = w.frame.height - size.height;
  if (dx < 0 || dy < 0 || dx > kDecorationMargin || dy > kDecorationMargin || dy < dx) return std::nullopt;
  // Equal borders left, right and below; the rest is the title bar.
  double border = dx / 2;
  return Point{w.frame.x + border, w.frame.y + dy - border};
}

}  // namespace

std::optional<Point> surfaceOriginIn(const std::vector<ShellWindow>& windows, int32_t pid, const std::string& title,
                                     Size size) {
  // Titled and exact, titled and inset, then exact among the untitled
  // (pop-ups, whose titles the toolkit and the compositor may not share).
  for (int pass = 0; pass < 3; ++pass) {
    for (const auto& w : windows) {
      if (w.pid != pid || w.minimized) continue;
      bool titled = w.title == title;
      if (pass < 2 && !titled) continue;
      if (auto origin = originIn(w, size, pass == 1)) return origin;
    }
  }
  return std::nullopt;
}

}  // namespace handrel::linux_desktop
