// "capture" on the real desktop, over the wire: a capture without "include"
// is the screen as it is, the top panel is masked as the menu bar when the
// front application is not included, and text recognition reads a real
// window. (capture_service_test.cpp covers what the included windows show.)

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

constexpr char kGreen[] = "handrel-test-green";
constexpr char kRed[] = "handrel-test-red";
constexpr char kPanel[] = "handrel-test-panel";
constexpr char kMaskGrey[] = "#808080";

// The project's test window with a desktop entry of its own, so that it has
// a bundle identifier (the entry's id).
std::vector<std::string> identifiedWindow(const std::string& id, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {"--wm-class", id, "--title", id});
  installDesktopEntry(TestDesktopEntry{id, id, testWindowArgv(arguments), id});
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

TEST_F(CaptureWire, WithoutIncludeTheCaptureIsTheScreen) {
  DesktopApp green(identifiedWindow(kGreen, {"--color", "#00ff00", "--geometry", "300x200+150+150"}));
  ASSERT_NE(green.waitForWindow(), 0u);
  DesktopApp terminal(terminalArgv("capture-screen"));
  ASSERT_NE(terminal.waitForWindow(), 0u);

  HandrelWire helper;
  const uint32_t display = mainDisplay(helper);
  // Compare with a screen that stood still around the capture: applications
  // may still be painting right after their windows map.
  std::optional<Image> image, screen;
  for (int attempt = 0; attempt < 20; ++attempt) {
    auto before = screenPixels();
    image = capture(helper, {{"display_id", display}, {"menu_bar", false}}, "screen.png");
    screen = screenPixels();
    ASSERT_TRUE(image && before && screen) << lastReply_.dump();
    if (before->rgba == screen->rgba) break;
  }
  ASSERT_EQ(image->width, screen->width);
  ASSERT_EQ(image->height, screen->height);
  int64_t differing = 0;
  for (size_t k = 0; k < image->rgba.size(); ++k) differing += image->rgba[k] != screen->rgba[k];
  EXPECT_EQ(differing, 0) << "bytes that differ from the screen";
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

  // Front application not included: the whole strip is grey, the panel
  // included or not.
  for (const Json& include : {Json::array({kRed}), Json::array({kRed, kPanel})}) {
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

  HandrelWire helper;
  const uint32_t display = mainDisplay(helper);
  auto image = capture(helper, {{"display_id", display}, {"menu_bar", false}, {"ocr", true}}, "ocr.png");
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
