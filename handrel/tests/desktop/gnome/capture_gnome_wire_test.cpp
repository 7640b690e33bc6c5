// "capture" over the wire on GNOME's Wayland session: only the windows of
// the applications named by bundle identifier show, wholly where a window of
// another application covers them, in a PNG of the size asked for; GNOME's
// top bar is masked as the menu bar; text recognition reads a real window.
// The identified windows are Xwayland clients, whose WM_CLASS names their
// desktop entries and whose client areas X11 tells.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "capture_wire_fixture.h"
#include "desktop_app.h"
#include "desktop_windows.h"
#include "handrel_wire.h"
#include "capture_shell.h"
#include "test_apps.h"
#include "wait_until.h"

namespace handrel::testing {
namespace {

constexpr char kGreen[] = "handrel-test-green";
constexpr char kRed[] = "handrel-test-red";
constexpr char kMaskGrey[] = "#808080";
// The identified windows run under Xwayland.
const std::vector<std::string> kUnderXwayland = {"GDK_BACKEND=x11"};

// A frame grown by the reach of the shadow the compositor draws around it.
WindowFrame withShadow(const WindowFrame& frame) {
  constexpr int kReach = 40;
  return WindowFrame{frame.x - kReach, frame.y - kReach, frame.width + 2 * kReach, frame.height + 2 * kReach};
}

class GnomeCaptureWire : public CaptureWireTest {
 protected:
  // Waits until "apps" lists every one of `bundleIds`.
  static bool waitForApplications(HandrelWire& helper, const std::vector<std::string>& bundleIds) {
    return waitUntil([&] {
      Json apps = helper.request({{"cmd", "apps"}}).value("apps", Json::array());
      for (const auto& id : bundleIds) {
        bool listed = false;
        for (const auto& app : apps) listed |= app.value("bundle_id", "") == id;
        if (!listed) return false;
      }
      return true;
    });
  }

  // Waits until a capture of `request` shows `hex` at (x, y): the
  // application painted its window.
  bool waitForCapturedColour(HandrelWire& helper, const Json& request, int x, int y, const std::string& hex) {
    return waitUntil([&] {
      auto image = capture(helper, request, "wait.png");
      return image && x < image->width && y < image->height && rgbHex(*image, x, y) == hex;
    });
  }
};

TEST_F(GnomeCaptureWire, OnlyTheIncludedApplicationsWindowsShowWhollyInAPngOfTheSizeAskedFor) {
  DesktopApp green(identifiedWindow(kGreen, {"--color", "#00ff00", "--geometry", "300x200+150+150"}), kUnderXwayland);
  DesktopApp red(identifiedWindow(kRed, {"--color", "#ff0000", "--geometry", "300x200+700+300"}), kUnderXwayland);
  const unsigned long greenWindow = green.waitForWindow(), redWindow = red.waitForWindow();
  ASSERT_NE(greenWindow, 0u);
  ASSERT_NE(redWindow, 0u);
  auto greenArea = clientWindowFrame(greenWindow), redArea = clientWindowFrame(redWindow);
  ASSERT_TRUE(greenArea && redArea);
  // A terminal of no identity on top, over the green window's top-left part.
  DesktopApp terminal(terminalArgv("capture-unnamed"));
  const unsigned long terminalWindow = terminal.waitForWindow();
  ASSERT_NE(terminalWindow, 0u);
  auto terminalArea = clientWindowFrame(terminalWindow);
  ASSERT_TRUE(terminalArea);
  const int coveredX = greenArea->x + 10, coveredY = greenArea->y + 10;
  ASSERT_TRUE(inside(*terminalArea, coveredX, coveredY)) << "the terminal does not cover the green window";

  HandrelWire helper;
  ASSERT_TRUE(waitForApplications(helper, {bundleId(kGreen), bundleId(kRed)}));
  const uint32_t display = mainDisplay(helper);
  const Json both{{"display_id", display}, {"include", Json::array({bundleId(kGreen), bundleId(kRed)})}, {"menu_bar", false}};
  ASSERT_TRUE(waitForCapturedColour(helper, both, greenArea->x + 250, greenArea->y + 150, "#00FF00"));
  ASSERT_TRUE(waitForCapturedColour(helper, both, redArea->x + 10, redArea->y + 10, "#FF0000"));
  // The windows' frames, their title bars included, as "windows" lists them.
  std::optional<WindowFrame> greenFrame, redFrame;
  for (const Json& window : helper.request({{"cmd", "windows"}}).value("windows", Json::array())) {
    const WindowFrame box{window["box"][0], window["box"][1], window["box"][2], window["box"][3]};
    if (window.value("pid", 0) == green.pid()) greenFrame = box;
    if (window.value("pid", 0) == red.pid()) redFrame = box;
  }
  ASSERT_TRUE(greenFrame && redFrame);

  for (const InclusionCase& c : inclusionCases(bundleId(kGreen), bundleId(kRed))) {
    auto image = capture(helper, {{"display_id", display}, {"include", c.include}, {"menu_bar", false}}, "only.png");
    ASSERT_TRUE(image) << lastReply_.dump();
    ASSERT_EQ(image->width, 1280);
    ASSERT_EQ(image->height, 800);
    // Over the three windows' client areas: an included window's own colour,
    // the part the terminal covers included, its title bar and shadow left
    // unchecked; grey everywhere else.
    auto expected = [&](int x, int y) -> std::string {
      if (c.greenShows && inside(*greenArea, x, y)) return "#00FF00";
      if (c.greenShows && inside(withShadow(*greenFrame), x, y)) return "";
      if (c.redShows && inside(*redArea, x, y)) return "#FF0000";
      if (c.redShows && inside(withShadow(*redFrame), x, y)) return "";
      return kMaskGrey;
    };
    EXPECT_EQ(unexpectedPixels(*image, {*greenArea, *redArea, *terminalArea}, expected), 0) << c.include.dump();
    EXPECT_EQ(rgbHex(*image, 1270, 790), kMaskGrey) << "the desktop behind the windows";
  }

  // The size asked for: the reply and the file say it, the picture scaled.
  auto half = capture(helper, {{"display_id", display}, {"include", Json::array({bundleId(kGreen)})}, {"menu_bar", false},
                               {"width", 640}, {"height", 400}},
                      "half.png");
  ASSERT_TRUE(half) << lastReply_.dump();
  EXPECT_EQ(lastReply_.value("w", 0), 640);
  EXPECT_EQ(lastReply_.value("h", 0), 400);
  ASSERT_EQ(half->width, 640);
  ASSERT_EQ(half->height, 400);
  EXPECT_EQ(rgbHex(*half, coveredX / 2, coveredY / 2), "#00FF00");
  EXPECT_EQ(rgbHex(*half, (redArea->x + 10) / 2, (redArea->y + 10) / 2), kMaskGrey);
}

TEST_F(GnomeCaptureWire, TheTopBarIsMaskedAsTheMenuBarWhenTheFrontApplicationIsNotIncluded) {
  DesktopApp red(identifiedWindow(kRed, {"--color", "#ff0000", "--geometry", "300x200+700+300"}), kUnderXwayland);
  const unsigned long redWindow = red.waitForWindow();
  ASSERT_NE(redWindow, 0u);
  auto redArea = clientWindowFrame(redWindow);
  ASSERT_TRUE(redArea);
  DesktopApp green(identifiedWindow(kGreen, {"--color", "#00ff00", "--geometry", "300x200+100+100"}), kUnderXwayland);
  ASSERT_NE(green.waitForWindow(), 0u);
  const double bar = captureShell().topBarHeight().value_or(0);
  ASSERT_GT(bar, 0) << "the shell shows no top bar";

  HandrelWire helper;
  ASSERT_TRUE(waitForApplications(helper, {bundleId(kGreen), bundleId(kRed)}));
  ASSERT_TRUE(waitUntil([&] { return helper.request({{"cmd", "front"}}).value("pid", 0) == green.pid(); }, 10));
  const uint32_t display = mainDisplay(helper);
  const Json request{{"display_id", display}, {"include", Json::array({bundleId(kRed)})}};
  ASSERT_TRUE(waitForCapturedColour(helper, request, redArea->x + 50, redArea->y + 50, "#FF0000"));
  auto image = capture(helper, request, "masked.png");
  ASSERT_TRUE(image) << lastReply_.dump();
  int64_t unmasked = 0;
  for (int y = 0; y < static_cast<int>(bar); ++y)
    for (int x = 0; x < image->width; ++x) unmasked += rgbHex(*image, x, y) != kMaskGrey;
  EXPECT_EQ(unmasked, 0) << "the top bar's strip, " << bar << " points high";
  EXPECT_EQ(rgbHex(*image, redArea->x + 50, redArea->y + 50), "#FF0000");
}

TEST_F(GnomeCaptureWire, TextRecognitionReadsARealWindow) {
  DesktopApp text(identifiedWindow(
                      kGreen, {"--color", "#ffffff", "--geometry", "500x260+200+200", "--text", kRecognisedText}),
                  kUnderXwayland);
  unsigned long window = text.waitForWindow();
  ASSERT_NE(window, 0u);
  auto frame = clientWindowFrame(window);
  ASSERT_TRUE(frame);

  HandrelWire helper;
  ASSERT_TRUE(waitForApplications(helper, {bundleId(kGreen)}));
  const uint32_t display = mainDisplay(helper);
  const Json request{{"display_id", display}, {"include", Json::array({bundleId(kGreen)})}, {"menu_bar", false}};
  ASSERT_TRUE(waitForCapturedColour(helper, request, frame->x + 2, frame->y + frame->height - 2, "#FFFFFF"));
  Json withText = request;
  withText["ocr"] = true;
  auto image = capture(helper, withText, "ocr.png");
  ASSERT_TRUE(image) << lastReply_.dump();
  expectTheTextWindowsLines(*frame, 1280, 800);
}

}  // namespace
}  // namespace handrel::testing
