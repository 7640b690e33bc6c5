// The X11 screen capture service on the real desktop, in process: an
// included application's window shows whole although another application's
// window covers part of it, the top panel is drawn when the menu bar is kept,
// and the picture is scaled to the size asked for.

#include <gtest/gtest.h>

#include <string>

#include "desktop_app.h"
#include "desktop_windows.h"
#include "platform/linux/capture/x11_screen_capture.h"
#include "platform/platform_error.h"
#include "test_apps.h"
#include "wait_until.h"

namespace handrel::testing {
namespace {

constexpr char kMaskGrey[] = "#808080";

// The filters below name the applications by pid, so the service needs no
// list of its own.
linux_desktop::X11ScreenCapture::ApplicationLister noApplications() {
  return [](linux_desktop::XConnection&) { return std::vector<platform::ShareableApplication>{}; };
}

class CaptureService : public ::testing::Test {
 protected:
  // The service exists before the windows do, as in handrel.
  linux_desktop::X11ScreenCapture capture_{noApplications()};

  Image shoot(std::vector<pid_t> pids, bool menuBar, int64_t width = 0, int64_t height = 0) {
    auto content = capture_.shareableContent(true, true);
    EXPECT_FALSE(content.displays.empty());
    platform::ContentFilter filter;
    filter.display = content.displays.at(0);
    for (pid_t pid : pids) filter.includedApplications.push_back({"pid", pid});
    filter.includeMenuBar = menuBar;
    platform::StreamConfiguration configuration;
    configuration.sourceRect = Rect{0, 0, filter.display.frame.width, filter.display.frame.height};
    configuration.width = width;
    configuration.height = height;
    configuration.backgroundColor = Color{0.5, 0.5, 0.5, 1};
    return capture_.captureImage(filter, configuration);
  }
};

TEST_F(CaptureService, IncludedWindowShowsWholeUnderAnotherApplicationsWindow) {
  DesktopApp green(testWindowArgv({"--title", "green", "--color", "#00ff00", "--geometry", "400x300+100+100"}));
  auto greenFrame = clientWindowFrame(green.waitForWindow());
  DesktopApp red(testWindowArgv({"--title", "red", "--color", "#ff0000", "--geometry", "400x300+300+250"}));
  auto redFrame = clientWindowFrame(red.waitForWindow());
  ASSERT_TRUE(greenFrame && redFrame);
  const int coveredX = redFrame->x + 20, coveredY = redFrame->y + 20;
  const int redOnlyX = redFrame->x + redFrame->width - 20, redOnlyY = redFrame->y + redFrame->height - 20;
  ASSERT_TRUE(waitForScreenColour(greenFrame->x + 10, greenFrame->y + 10, "#00FF00")) << "green never painted";
  ASSERT_TRUE(waitForScreenColour(coveredX, coveredY, "#FF0000")) << "red does not cover green";
  ASSERT_TRUE(waitForScreenColour(redOnlyX, redOnlyY, "#FF0000")) << "red never painted";

  Image image = shoot({green.pid()}, false);
  ASSERT_EQ(image.width, 1280);
  ASSERT_EQ(image.height, 800);
  EXPECT_EQ(rgbHex(image, greenFrame->x + 10, greenFrame->y + 10), "#00FF00");
  EXPECT_EQ(rgbHex(image, coveredX, coveredY), "#00FF00") << "the covered part of the included window";
  EXPECT_EQ(rgbHex(image, greenFrame->x + greenFrame->width - 2, greenFrame->y + greenFrame->height - 2), "#00FF00");
  EXPECT_EQ(rgbHex(image, redOnlyX, redOnlyY), kMaskGrey) << "nothing of the other application";
  EXPECT_EQ(rgbHex(image, 1270, 790), kMaskGrey);

  // Both included: stacked as on screen.
  Image both = shoot({green.pid(), red.pid()}, false);
  EXPECT_EQ(rgbHex(both, coveredX, coveredY), "#FF0000");
  EXPECT_EQ(rgbHex(both, redOnlyX, redOnlyY), "#FF0000");

  // Scaled to the size asked for.
  Image half = shoot({green.pid()}, false, 640, 400);
  ASSERT_EQ(half.width, 640);
  ASSERT_EQ(half.height, 400);
  EXPECT_EQ(rgbHex(half, coveredX / 2, coveredY / 2), "#00FF00");
  EXPECT_EQ(rgbHex(half, redOnlyX / 2, redOnlyY / 2), kMaskGrey);
}

TEST_F(CaptureService, TopPanelIsDrawnOnlyWhenTheMenuBarIsKept) {
  DesktopApp panel(testWindowArgv({"--dock", "28", "--color", "#0000ff"}));
  ASSERT_NE(panel.waitForWindow(), 0u);
  DesktopApp green(testWindowArgv({"--title", "green", "--color", "#00ff00", "--geometry", "300x200+100+100"}));
  ASSERT_NE(green.waitForWindow(), 0u);

  // The panel is painted a moment after it shows (under GNOME Shell, whose
  // own top bar covers it on screen, a while later): captured until it is.
  Image kept(0, 0);
  EXPECT_TRUE(waitUntil([&] {
    kept = shoot({green.pid()}, true);
    return rgbHex(kept, 640, 10) == "#0000FF";
  }, 10)) << rgbHex(kept, 640, 10);
  EXPECT_EQ(rgbHex(kept, 640, 40), kMaskGrey);
  Image left = shoot({green.pid()}, false);
  EXPECT_EQ(rgbHex(left, 640, 10), kMaskGrey);
}

TEST_F(CaptureService, InvalidSizesAreRefused) {
  EXPECT_THROW(shoot({1}, false, 20000, 100), platform::PlatformError);
}

}  // namespace
}  // namespace handrel::testing
