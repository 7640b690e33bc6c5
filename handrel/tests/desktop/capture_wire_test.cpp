// "capture" on the real desktop, over the wire: only the windows of the
// applications named by bundle identifier show, the top panel is masked as
// the menu bar, and text recognition reads a real window.
// (capture_service_test.cpp covers windows covered by others and stacking.)

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "desktop_app.h"
#include "desktop_entries.h"
#include "desktop_windows.h"
#include "handrel_wire.h"
#include "image/png.h"
#include "test_apps.h"

namespace handrel::testing {
namespace {

// Desktop-file ids of the test windows' entries; an application's bundle
// identifier is its entry's file name.
constexpr char kGreen[] = "handrel-test-green";
constexpr char kRed[] = "handrel-test-red";
constexpr char kPanel[] = "handrel-test-panel";
constexpr char kMaskGrey[] = "#808080";

std::string bundleId(const std::string& entryId) { return entryId + ".desktop"; }

// The project's test window with a desktop entry of its own, so that it has
// a bundle identifier. (The entry's command line leaves out the window's
// other arguments: a text of several lines has no place in it.)
std::vector<std::string> identifiedWindow(const std::string& id, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {"--wm-class", id, "--title", id});
  installDesktopEntry(TestDesktopEntry{id, id, testWindowArgv({"--wm-class", id}), id});
  return testWindowArgv(arguments);
}

class CaptureWire : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("handrel-capture-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string out(const std::string& name) const { return (folder_ / name).string(); }

  // The id of the main display, asked over the wire.
  static uint32_t mainDisplay(HandrelWire& helper) {
    Json reply = helper.request({{"cmd", "displays"}});
    for (const auto& display : reply.value("displays", Json::array()))
      if (display.value("main", false)) return display.value("id", 0u);
    ADD_FAILURE() << "no main display in " << reply.dump();
    return 0;
  }

  // Captures and reads the PNG back; fails the test on an error reply.
  std::optional<Image> capture(HandrelWire& helper, Json request, const std::string& name) {
    request["cmd"] = "capture";
    request["out"] = out(name);
    Json reply = helper.request(request, 30);
    EXPECT_EQ(reply.value("path", ""), out(name)) << reply.dump();
    lastReply_ = reply;
    return image::readPngFile(out(name));
  }

  Json lastReply_;

 private:
  std::filesystem::path folder_;
};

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
  auto inside = [](const WindowFrame& area, int x, int y) {
    return x >= area.x && y >= area.y && x < area.x + area.width && y < area.y + area.height;
  };

  HandrelWire helper;
  const uint32_t display = mainDisplay(helper);
  // The green window's frame, its title bar included, as "windows" lists it.
  std::optional<WindowFrame> greenFrame;
  for (const Json& window : helper.request({{"cmd", "windows"}}).value("windows", Json::array()))
    if (window.value("pid", 0) == green.pid())
      greenFrame = WindowFrame{window["box"][0], window["box"][1], window["box"][2], window["box"][3]};
  ASSERT_TRUE(greenFrame);
  struct Case {
    Json include;
    bool greenShows, redShows;
  };
  const Case cases[] = {
      {Json::array(), false, false},
      {Json::array({"handrel-test-not-running.desktop"}), false, false},
      {Json::array({"HANDREL-TEST-GREEN.DESKTOP"}), false, false},  // matched exactly
      {Json::array({bundleId(kGreen)}), true, false},
      {Json::array({bundleId(kGreen), bundleId(kRed)}), true, true},
  };
  for (const Case& c : cases) {
    auto image = capture(helper, {{"display_id", display}, {"include", c.include}, {"menu_bar", false}}, "only.png");
    ASSERT_TRUE(image) << lastReply_.dump();
    ASSERT_EQ(image->width, 1280);
    ASSERT_EQ(image->height, 800);
    // Over the three windows' client areas: an included window's own colour,
    // the parts the terminal covers included, its title bar left unchecked;
    // grey everywhere else.
    int64_t wrong = 0;
    for (const WindowFrame& area : {*greenArea, *redArea, *terminalArea})
      for (int y = area.y; y < area.y + area.height; ++y)
        for (int x = area.x; x < area.x + area.width; ++x) {
          std::string expected = kMaskGrey;
          if (c.greenShows && inside(*greenArea, x, y))
            expected = "#00FF00";
          else if (c.greenShows && inside(*greenFrame, x, y))
            continue;
          else if (c.redShows && inside(*redArea, x, y))
            expected = "#FF0000";
          wrong += rgbHex(*image, x, y) != expected;
        }
    EXPECT_EQ(wrong, 0) << c.include.dump();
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
      kGreen, {"--color", "#ffffff", "--geometry", "500x260+200+200", "--text", "Hello capture\n안녕하세요 세계"}));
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
  ASSERT_TRUE(lastReply_.contains("ocr")) << lastReply_.dump();

  std::optional<Json> english, korean;
  for (const auto& line : lastReply_["ocr"]) {
    std::string found = line.value("text", "");
    if (found.find("Hello capture") != std::string::npos) english = line;
    if (found.find("안녕하세요") != std::string::npos) korean = line;
  }
  ASSERT_TRUE(english) << lastReply_["ocr"].dump();
  ASSERT_TRUE(korean) << lastReply_["ocr"].dump();
  // Each box lies within the window, and the English line is above the
  // Korean one, as drawn.
  for (const Json* line : {&*english, &*korean}) {
    const Json& box = (*line)["box"];
    ASSERT_EQ(box.size(), 4u);
    const double x = box[0].get<double>() * 1280, y = box[1].get<double>() * 800;
    const double w = box[2].get<double>() * 1280, h = box[3].get<double>() * 800;
    EXPECT_GE(x, frame->x - 2) << line->dump();
    EXPECT_GE(y, frame->y - 2) << line->dump();
    EXPECT_LE(x + w, frame->x + frame->width + 2) << line->dump();
    EXPECT_LE(y + h, frame->y + frame->height + 2) << line->dump();
    EXPECT_GT(h, 10) << line->dump();
  }
  EXPECT_LT((*english)["box"][1].get<double>(), (*korean)["box"][1].get<double>());
}

}  // namespace
}  // namespace handrel::testing
