// "capture" on the real desktop, over the wire: only the windows of the
// applications named by bundle identifier show, the top panel is masked as
// the menu bar, and text recognition reads a real window.
// (capture_service_test.cpp covers windows covered by others and stacking.)

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include "capture_wire_fixture.h"
#include "desktop_app.h"
#include "desktop_windows.h"
#include "handrel_wire.h"
#include "test_apps.h"
#include "wait_until.h"

namespace handrel::testing {
namespace {

// Desktop-file ids of the test windows' entries.
constexpr char kGreen[] = "handrel-test-green";
constexpr char kRed[] = "handrel-test-red";
constexpr char kPanel[] = "handrel-test-panel";
constexpr char kMaskGrey[] = "#808080";

using CaptureWire = CaptureWireTest;

TEST_F(CaptureWire, OnlyTheIncludedApplicationsWindowsShowAndWholly) {
  DesktopApp green(identifiedWindow(kGreen, {"--color", "#00ff00", "--geometry", "300x200+150+150"}));
  DesktopApp red(identifiedWindow(kRed, {"--color", "#ff0000", "--geometry", "300x200+700+300"}));
  const unsigned long greenWindow = green.waitForWindow(), redWindow = red.waitForWindow();
  ASSERT_NE(greenWindow, 0u);
  ASSERT_NE(redWindow, 0u);
  auto greenArea = clientWindowFrame(greenWindow), redArea = clientWindowFrame(redWindow);
  ASSERT_TRUE(greenArea && redArea);
  ASSERT_TRUE(waitForScreenColour(greenArea->x + 250, greenArea->y + 150, "#00FF00"));
  ASSERT_TRUE(waitForScreenColour(redArea->x + 10, redArea->y + 10, "#FF0000"));
  // A terminal of no identity on top, over the green window's top-left part.
  DesktopApp terminal(terminalArgv("capture-unnamed"));
  const unsigned long terminalWindow = terminal.waitForWindow();
  ASSERT_NE(terminalWindow, 0u);
  auto terminalArea = clientWindowFrame(terminalWindow);
  ASSERT_TRUE(terminalArea);
  const int coveredX = greenArea->x + 10, coveredY = greenArea->y + 10;
  ASSERT_LT(coveredX, terminalArea->x + terminalArea->width);
  ASSERT_LT(coveredY, terminalArea->y + terminalArea->height);

  HandrelWire helper;
  const uint32_t display = mainDisplay(helper);
  // The green window's frame, its title bar included, as "windows" lists it.
  std::optional<WindowFrame> greenFrame;
  for (const Json& window : helper.request({{"cmd", "windows"}}).value("windows", Json::array()))
    if (window.value("pid", 0) == green.pid())
      greenFrame = WindowFrame{window["box"][0], window["box"][1], window["box"][2], window["box"][3]};
  ASSERT_TRUE(greenFrame);
  for (const InclusionCase& c : inclusionCases(bundleId(kGreen), bundleId(kRed))) {
    auto image = capture(helper, {{"display_id", display}, {"include", c.include}, {"menu_bar", false}}, "only.png");
    ASSERT_TRUE(image) << lastReply_.dump();
    ASSERT_EQ(image->width, 1280);
    ASSERT_EQ(image->height, 800);
    // Over the three windows' client areas: an included window's own colour,
    // the parts the terminal covers included, its title bar left unchecked;
    // grey everywhere else.
    auto expected = [&](int x, int y) -> std::string {
      if (c.greenShows && inside(*greenArea, x, y)) return "#00FF00";
      if (c.greenShows && inside(*greenFrame, x, y)) return "";
      if (c.redShows && inside(*redArea, x, y)) return "#FF0000";
      return kMaskGrey;
    };
    EXPECT_EQ(unexpectedPixels(*image, {*greenArea, *redArea, *terminalArea}, expected), 0) << c.include.dump();
    EXPECT_EQ(rgbHex(*image, 1270, 790), kMaskGrey) << "the desktop behind the windows";
  }
}

TEST_F(CaptureWire, TopPanelIsMaskedAsTheMenuBarWhenTheFrontApplicationIsNotIncluded) {
  DesktopApp panel(identifiedWindow(kPanel, {"--dock", "28", "--color", "#ff0000"}));
  ASSERT_NE(panel.waitForWindow(), 0u);
  DesktopApp red(identifiedWindow(kRed, {"--color", "#ff0000", "--geometry", "300x200+700+300"}));
  ASSERT_NE(red.waitForWindow(), 0u);
  DesktopApp green(identifiedWindow(kGreen, {"--color", "#00ff00", "--geometry", "300x200+100+100"}));
  ASSERT_NE(green.waitForWindow(), 0u);

  HandrelWire helper;
  const uint32_t display = mainDisplay(helper);
  Json front = helper.request({{"cmd", "front"}});
  ASSERT_EQ(front.value("pid", 0), green.pid()) << front.dump();

  // The whole strip is grey: the front application not included (the panel
  // included or not), or included (no application here has a menu bar of
  // its own in the strip, so nothing of it stays visible).
  for (const Json& include : {Json::array({bundleId(kRed)}), Json::array({bundleId(kRed), bundleId(kPanel)}),
                              Json::array({bundleId(kGreen), bundleId(kRed)})}) {
    auto image = capture(helper, {{"display_id", display}, {"include", include}}, "masked.png");
    ASSERT_TRUE(image) << lastReply_.dump();
    for (int x : {0, 640, 1279})
      for (int y : {0, 27}) EXPECT_EQ(rgbHex(*image, x, y), kMaskGrey) << x << "," << y << " " << include.dump();
    EXPECT_EQ(rgbHex(*image, 750, 350), "#FF0000");
  }
}

TEST_F(CaptureWire, TextRecognitionReadsARealWindow) {
  DesktopApp text(identifiedWindow(
      kGreen, {"--color", "#ffffff", "--geometry", "500x260+200+200", "--text", kRecognisedText}));
  unsigned long window = text.waitForWindow();
  ASSERT_NE(window, 0u);
  auto frame = clientWindowFrame(window);
  ASSERT_TRUE(frame);
  ASSERT_TRUE(waitForScreenColour(frame->x + 2, frame->y + 2, "#FFFFFF")) << "the window is painted";

  HandrelWire helper;
  const uint32_t display = mainDisplay(helper);
  auto image = capture(helper,
                       {{"display_id", display}, {"include", Json::array({bundleId(kGreen)})}, {"menu_bar", false}, {"ocr", true}},
                       "ocr.png");
  ASSERT_TRUE(image) << lastReply_.dump();
  expectTheTextWindowsLines(*frame, 1280, 800);
}

TEST_F(CaptureWire, AWindowThatGrewToItsTextIsCapturedWhole) {
  // Asked narrower than its line, the window is widened by the toolkit; the
  // capture shows every pixel of it as the screen does (it lies on top, and
  // the line ends at its right edge).
  DesktopApp text(identifiedWindow(kGreen, {"--color", "#ffffff", "--geometry", "240x200+200+200", "--text",
                                            "Quarterly report 2026"}));
  unsigned long window = text.waitForWindow();
  ASSERT_NE(window, 0u);
  auto frame = clientWindowFrame(window);
  ASSERT_TRUE(frame);
  ASSERT_GT(frame->width, 240) << "the window did not grow to its text";
  ASSERT_TRUE(waitForScreenColour(frame->x + 2, frame->y + 2, "#FFFFFF")) << "the window is painted";

  HandrelWire helper;
  const uint32_t display = mainDisplay(helper);
  // The label may be painted a moment after the background: compared again
  // until the two agree, which a capture that cuts the window never does.
  int64_t differ = 0;
  auto agrees = [&] {
    auto image = capture(helper, {{"display_id", display}, {"include", Json::array({bundleId(kGreen)})}, {"menu_bar", false}},
                         "grown.png");
    auto screen = screenPixels();
    if (!image || !screen) return false;
    differ = 0;
    for (int y = frame->y; y < frame->y + frame->height; ++y)
      for (int x = frame->x; x < frame->x + frame->width; ++x) differ += rgbHex(*image, x, y) != rgbHex(*screen, x, y);
    return differ == 0;
  };
  EXPECT_TRUE(waitUntil(agrees, 10, std::chrono::milliseconds(100))) << differ << " pixels differ";
}

}  // namespace
}  // namespace handrel::testing
