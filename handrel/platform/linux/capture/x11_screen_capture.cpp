/*
 * Takes screenshots by drawing the off-screen pixmaps of chosen windows onto a canvas, so windows
 * of other processes that cover them do not appear. The constructor has the server keep those
 * pixmaps, and a capture depends on that having worked. Each listing or capture opens its own
 * connection, apart from the long-lived one that holds the redirection. A capture checks the
 * request, composes at the area's own size and scales last.
 */
#include "platform/linux/capture/x11_screen_capture.h"

#include <X11/extensions/Xcomposite.h>

#include <cmath>
#include <set>
#include <string>

#include "image/draw.h"
#include "platform/linux/capture/compose.h"
#include "platform/linux/capture/drawable_reader.h"
#include "platform/linux/capture/top_levels.h"
#include "platform/linux/window_server/monitors.h"
#include "platform/platform_error.h"

namespace handrel::linux_desktop {
namespace {

std::unique_ptr<XConnection> connect() {
  auto x = XConnection::open();
  if (!x) throw platform::PlatformError("cannot connect to the X server");
  return x;
}

// Only the windows of the included processes (and the top docks when the
// menu bar is kept), each from its own pixmap, over the background.
Image composeIncluded(XConnection& x, DrawableReader& reader, const platform::ContentFilter& filter,
                      const Box& area, Color background) {
  std::set<int32_t> pids;
  for (const auto& app : filter.includedApplications) pids.insert(app.pid);
  // An unset choice keeps the menu bar.
  const bool menuBar = filter.includeMenuBar.value_or(true);

  Image canvas(area.width, area.height);
  image::fillRect(canvas, image::PixelRect{0, 0, area.width, area.height}, background);
  for (const TopLevel& top : viewableTopLevels(x)) {
    // A window whose process is unknown can only get in as a top dock.
    const bool wanted = (top.pid && pids.count(*top.pid)) || (menuBar && top.topDock);
    if (!wanted) continue;
    const Box frame = boxOf(top.frame);
    auto visible = intersection(frame, area);
    // Cuts off frame borders that the window manager never shows, which would otherwise be drawn
    // over the windows below.
    if (visible && top.shown) visible = intersection(*visible, boxOf(*top.shown));
    if (!visible) continue;
    const uint64_t errorsBefore = x.errors().count();
    // Works only for a redirected, viewable window, hence the error check after the sync.
    Pixmap pixmap = XCompositeNameWindowPixmap(x.display(), top.id);
    XSync(x.display(), False);
    if (x.errors().count() != errorsBefore) continue;  // unmapped or gone meanwhile
    // Pixmap coordinates start at the frame's corner. With the frame at x 100 and the area at x
    // 150, reading starts at 50 and drawing at 0.
    auto pixels = reader.read(pixmap, top.format, visible->x - frame.x, visible->y - frame.y, visible->width,
                              visible->height);
    // Each naming call makes a new pixmap id, so it is released whether or not the read succeeded.
    XFreePixmap(x.display(), pixmap);
    // The stack runs from bottom to top, so later windows cover earlier ones. Only 32-bit windows
    // carry alpha to blend.
    if (pixels) drawAt(canvas, *pixels, visible->x - area.x, visible->y - area.y, top.format.depth == 32);
  }
  return canvas;
}

}  // namespace

// The redirection lasts as long as the connection that asked for it, so that connection is kept as
// a member. Failures here do not throw; they leave redirected_ unset, and captureImage reports it.
X11ScreenCapture::X11ScreenCapture(ApplicationLister applications)
    : applications_(std::move(applications)), redirection_(XConnection::open()) {
  if (!redirection_) return;
  Display* display = redirection_->display();
  int eventBase = 0, errorBase = 0, major = 0, minor = 2;
  // Naming window pixmaps came with Composite 0.2.
  if (!XCompositeQueryExtension(display, &eventBase, &errorBase) ||
      !XCompositeQueryVersion(display, &major, &minor) || (major == 0 && minor < 2))
    return;
  const uint64_t errorsBefore = redirection_->errors().count();
  // In automatic mode the server goes on painting the windows to the screen itself.
  XCompositeRedirectSubwindows(display, redirection_->root(), CompositeRedirectAutomatic);
  XSync(display, False);
  redirected_ = redirection_->errors().count() == errorsBefore;
}

X11ScreenCapture::~X11ScreenCapture() = default;

platform::ShareableContent X11ScreenCapture::shareableContent(bool /*excludeDesktopWindows*/,
                                                              bool /*onScreenWindowsOnly*/) {
  auto x = connect();
  platform::ShareableContent content;
  for (const Monitor& monitor : readMonitors(*x))
    content.displays.push_back(platform::ShareableDisplay{monitor.id, monitor.bounds});
  content.applications = applications_(*x);
  return content;
}

Image X11ScreenCapture::captureImage(const platform::ContentFilter& filter,
                                     const platform::StreamConfiguration& configuration) {
  // Runs before any X work, so an invalid configuration throws without a connection being opened.
  const CaptureArea target = captureArea(filter, configuration);
  const Box& area = target.area;
  const int64_t width = target.width, height = target.height;
  if (!redirected_)
    throw platform::PlatformError("the X server keeps no off-screen window pixmaps (no Composite extension)");

  auto x = connect();
  // Declared after the connection it refers to, so it is destroyed first and can still detach its
  // segment.
  DrawableReader reader(*x);
  Image image = composeIncluded(*x, reader, filter, area, configuration.backgroundColor);
  // An area of 800 x 600 with an output of 400 x 300 is composed in full and then halved.
  if (image.width != width || image.height != height) image = image::scaled(image, width, height);
  return image;
}

}  // namespace handrel::linux_desktop
