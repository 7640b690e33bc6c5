#include "platform/linux/window_server/frame_change.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "platform/linux/window_server/client_window.h"
#include "platform/linux/x11/ewmh.h"

namespace handrel::linux_desktop {
namespace {

// How long the frame may take to change once the window manager answered:
// window managers apply a change as they handle its request, some a frame
// later (compositing ones).
constexpr double kSettleSeconds = 0.5;
constexpr double kWindowManagerSeconds = 2.0;
constexpr auto kPollInterval = std::chrono::milliseconds(10);

bool near(double a, double b) { return std::abs(a - b) < 1; }

// The part of the frame a change is about.
struct Part {
  double a = 0, b = 0;
};

std::optional<Part> partOf(XConnection& x, Window window, bool position) {
  auto read = readClientWindow(x, window, ReadDepth::Geometry);
  if (!read) return std::nullopt;
  return position ? Part{read->frame.x, read->frame.y} : Part{read->frame.width, read->frame.height};
}

}  // namespace

bool changeFrame(XConnection& x, WindowManagerSync& sync, Window window, std::optional<Point> frameTopLeft,
                 std::optional<Size> frameSize) {
  if (frameTopLeft.has_value() == frameSize.has_value()) return false;  // one change at a time
  const bool position = frameTopLeft.has_value();
  if (allowsAction(x, window, position ? "_NET_WM_ACTION_MOVE" : "_NET_WM_ACTION_RESIZE") == false) return false;
  const auto before = partOf(x, window, position);
  if (!before) return false;
  const Part wanted = position ? Part{frameTopLeft->x, frameTopLeft->y} : Part{frameSize->width, frameSize->height};
  if (!requestMoveResize(x, window, frameTopLeft, frameSize)) return false;
  if (near(before->a, wanted.a) && near(before->b, wanted.b)) return true;
  XSync(x.display(), False);
  sync.wait(kWindowManagerSeconds);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kSettleSeconds);
  for (;;) {
    const auto now = partOf(x, window, position);
    if (!now) return false;  // gone
    if (!near(now->a, before->a) || !near(now->b, before->b)) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

}  // namespace handrel::linux_desktop
