// The GNOME screen capture service on a real headless GNOME Shell session,
// in process: an included window shows whole although another
// application's window covers part of it (a Wayland window under an
// Xwayland one), windows stack as on screen, the picture is scaled to the
// size asked for, the top bar is drawn only when the menu bar is kept, a
// stream kept open between captures follows its window, overlapping
// captures each get the picture, and the streams close once the linger has
// passed.

#include <gtest/gtest.h>

#include <future>
#include <optional>
#include <string>

#include "desktop_app.h"
#include "pixel_colour.h"
#include "platform/linux/gnome/capture/gnome_capture_sources.h"
#include "platform/platform_error.h"
#include "capture_shell.h"
#include "test_apps.h"
#include "wait_until.h"

namespace handrel::testing {
namespace {

using linux_desktop::CastWindow;
using linux_desktop::GnomeScreenCapture;

constexpr char kBackground[] = "#808080";

// The filters below name the applications by pid, so the service needs no
// list of its own.
std::unique_ptr<GnomeScreenCapture> gnomeCapture(std::chrono::milliseconds linger = GnomeScreenCapture::kLinger) {
  return std::make_unique<GnomeScreenCapture>(
      linux_desktop::gnomeCaptureSources(captureShell(), [] { return std::vector<platform::ShareableApplication>{}; }),
      linger);
}

double topBarHeight() { return captureShell().topBarHeight().value_or(0); }

class GnomeCaptureService : public ::testing::Test {
 protected:
  std::unique_ptr<GnomeScreenCapture> capture_ = gnomeCapture();

  platform::ShareableDisplay display() {
    auto content = capture_->shareableContent(true, true);
    for (const auto& d : content.displays)
      if (d.frame.contains(Point{0, 0})) return d;
    ADD_FAILURE() << "no display holds (0, 0)";
    return {};
  }

  Image shoot(GnomeScreenCapture& capture, std::vector<pid_t> pids, bool menuBar, int64_t width = 0,
              int64_t height = 0, Color background = Color{0.5, 0.5, 0.5, 1}) {
    platform::ContentFilter filter;
    filter.display = display();
    for (pid_t pid : pids) filter.includedApplications.push_back({"pid", pid});
    filter.includeMenuBar = menuBar;
    platform::StreamConfiguration configuration;
    configuration.sourceRect = Rect{0, 0, filter.display.frame.width, filter.display.frame.height};
    configuration.width = width;
    configuration.height = height;
    configuration.backgroundColor = background;
    return capture.captureImage(filter, configuration);
  }
  Image shoot(std::vector<pid_t> pids, bool menuBar, int64_t width = 0, int64_t height = 0) {
    return shoot(*capture_, std::move(pids), menuBar, width, height);
  }

  // Waits until a capture of `pid` shows `hex` at (x, y): the application
  // painted its window.
  bool waitForColour(pid_t pid, int64_t x, int64_t y, const std::string& hex) {
    return waitUntil([&] { return rgbHex(shoot({pid}, false), x, y) == hex; }, 20);
  }
};

TEST_F(GnomeCaptureService, IncludedWindowShowsWholeUnderAnotherApplicationsWindowAndWindowsStack) {
  DesktopApp green(testWindowArgv({"--title", "green", "--color", "#00ff00", "--geometry", "400x300+100+100"}));
  auto greenWindow = waitForCastWindow(green.pid());
  ASSERT_TRUE(greenWindow);
  const Rect g = greenWindow->frame;
  // An Xwayland window placed over the green one's bottom-right part.
  const int redX = static_cast<int>(g.x + g.width / 2), redY = static_cast<int>(g.y + g.height / 2);
  DesktopApp red(testWindowArgv({"--title", "red", "--color", "#ff0000", "--geometry",
                                 "400x300+" + std::to_string(redX) + "+" + std::to_string(redY)}),
                 {"GDK_BACKEND=x11"});
  auto redWindow = waitForCastWindow(red.pid());
  ASSERT_TRUE(redWindow);
  const Rect r = redWindow->frame;
  ASSERT_TRUE(r.intersects(g)) << "the red window does not cover the green one";

  const int64_t coveredX = std::lround(r.x + 20), coveredY = std::lround(r.y + 60);
  const int64_t redOnlyX = std::lround(r.maxX() - 20), redOnlyY = std::lround(r.maxY() - 20);
  const int64_t greenOnlyX = std::lround(g.x + 20), greenOnlyY = std::lround(g.maxY() - 20);
  ASSERT_LT(coveredX, g.maxX() - 10);
  ASSERT_LT(coveredY, g.maxY() - 10);
  ASSERT_TRUE(waitForColour(green.pid(), greenOnlyX, greenOnlyY, "#00FF00")) << "green never painted";
  ASSERT_TRUE(waitForColour(red.pid(), redOnlyX, redOnlyY, "#FF0000")) << "red never painted";

  Image image = shoot({green.pid()}, false);
  ASSERT_EQ(image.width, 1280);
  ASSERT_EQ(image.height, 800);
  EXPECT_EQ(rgbHex(image, coveredX, coveredY), "#00FF00") << "the covered part of the included window";
  EXPECT_EQ(rgbHex(image, greenOnlyX, greenOnlyY), "#00FF00");
  EXPECT_EQ(rgbHex(image, redOnlyX, redOnlyY), kBackground) << "nothing of the other application";
  EXPECT_EQ(rgbHex(image, 1270, 790), kBackground);

  Image both = shoot({green.pid(), red.pid()}, false);
  EXPECT_EQ(rgbHex(both, coveredX, coveredY), "#FF0000") << "stacked as on screen";
  EXPECT_EQ(rgbHex(both, greenOnlyX, greenOnlyY), "#00FF00");
  EXPECT_EQ(rgbHex(both, redOnlyX, redOnlyY), "#FF0000");

  Image half = shoot({green.pid()}, false, 640, 400);
  ASSERT_EQ(half.width, 640);
  ASSERT_EQ(half.height, 400);
  EXPECT_EQ(rgbHex(half, coveredX / 2, coveredY / 2), "#00FF00");
  EXPECT_EQ(rgbHex(half, redOnlyX / 2, redOnlyY / 2), kBackground);

  // A window that closed shows no more (its pid still included).
  ASSERT_TRUE(red.stop());
  ASSERT_TRUE(waitUntil([&] { return rgbHex(shoot({green.pid(), red.pid()}, false), redOnlyX, redOnlyY) == kBackground; }, 10));
}

TEST_F(GnomeCaptureService, TopBarIsDrawnOnlyWhenTheMenuBarIsKept) {
  const double bar = topBarHeight();
  ASSERT_GT(bar, 0) << "the shell shows no top bar";
  const Color green{0, 1, 0, 1};  // a colour the top bar has nowhere
  Image kept = shoot(*capture_, {}, true, 0, 0, green);
  Image left = shoot(*capture_, {}, false, 0, 0, green);
  int64_t barPixels = 0;
  for (int64_t x = 0; x < kept.width; ++x) barPixels += rgbHex(kept, x, 1) != "#00FF00";
  EXPECT_GT(barPixels, kept.width / 2) << "the top bar's row 1 is mostly background";
  EXPECT_EQ(rgbHex(kept, 640, static_cast<int64_t>(bar) + 4), "#00FF00") << "below the bar";
  for (int64_t x = 0; x < left.width; ++x) ASSERT_EQ(rgbHex(left, x, 1), "#00FF00") << x;
}

TEST_F(GnomeCaptureService, AStreamKeptOpenFollowsItsWindowAndOverlappingCapturesShareIt) {
  DesktopApp blue(testWindowArgv({"--title", "blue", "--color", "#0000ff", "--geometry", "400x300+100+100"}));
  auto window = waitForCastWindow(blue.pid());
  ASSERT_TRUE(window);
  const Rect before = window->frame;
  const int64_t insideX = std::lround(before.x + 20), insideY = std::lround(before.maxY() - 20);
  ASSERT_TRUE(waitForColour(blue.pid(), insideX, insideY, "#0000FF"));

  // Two captures at once (one the core gave up on, the next one): each
  // gets the picture.
  auto first = std::async(std::launch::async, [&] { return shoot({blue.pid()}, false); });
  auto second = std::async(std::launch::async, [&] { return shoot({blue.pid()}, false); });
  EXPECT_EQ(rgbHex(first.get(), insideX, insideY), "#0000FF");
  EXPECT_EQ(rgbHex(second.get(), insideX, insideY), "#0000FF");

  // Smaller now: the open stream's newest frame is the smaller window, so
  // what the larger one covered turns to background.
  ASSERT_GT(capture_->openStreams(), 0u);
  ASSERT_TRUE(captureShell().moveResizeWindow(window->id, std::nullopt, Size{200, 150}));
  const bool followed = waitUntil(
      [&] {
        Image image = shoot({blue.pid()}, false);
        return rgbHex(image, insideX, insideY) == kBackground &&
               rgbHex(image, std::lround(before.x + 20), std::lround(before.y + 100)) == "#0000FF";
      },
      10);
  EXPECT_TRUE(followed);
}

TEST_F(GnomeCaptureService, StreamsCloseOnceTheLingerHasPassedAndInvalidSizesAreRefused) {
  auto brief = gnomeCapture(std::chrono::milliseconds(300));
  DesktopApp app(testWindowArgv({"--title", "brief", "--color", "#00ff00", "--geometry", "300x200+100+100"}));
  ASSERT_TRUE(waitForCastWindow(app.pid()));
  shoot(*brief, {app.pid()}, true);
  EXPECT_GT(brief->openStreams(), 0u);
  EXPECT_TRUE(waitUntil([&] { return brief->openStreams() == 0; }, 10)) << "the screen-sharing indicator stays";

  EXPECT_THROW(shoot(*brief, {app.pid()}, false, 20000, 100), platform::PlatformError);
}

}  // namespace
}  // namespace handrel::testing
