// "capture" through build/bin/handrel on KDE Plasma's Wayland session: a
// display capture read by text recognition, and a window covered by another
// shown whole when only its application is included.

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "image/png.h"
#include "kde_session.h"
#include "pixel_colour.h"

namespace handrel::testing {
namespace {

// Expected wherever no included window lies, the desktop background too.
constexpr char kMaskGrey[] = "#808080";

// Gives each test a folder named after the process id, so that test processes running side by side
// don't share files, and deletes it with its contents afterwards.
class KdeCapture : public KdeSession {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("handrel-kde-capture-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Captures the main display with only `include` shown; the reply, and the
  // image read back.
  std::pair<Json, std::optional<Image>> capture(const Json& include, bool ocr) {
    // Each capture in a test writes this same file, so it is read back before the next one
    // replaces it.
    const std::string out = (folder_ / "capture.png").string();
    Json reply = helper.request({{"cmd", "capture"}, {"display_id", mainDisplay()}, {"include", include},
                                 {"menu_bar", false}, {"ocr", ocr}, {"out", out}},
                                30);
    EXPECT_EQ(reply.value("path", ""), out) << reply.dump();
    return {reply, image::readPngFile(out)};
  }
  void place(const Json& window, const Json& box) {
    helper.request({{"cmd", "move"}, {"pid", window["pid"]}, {"index", 0}, {"x", box[0]}, {"y", box[1]},
                    {"w", box[2]}, {"h", box[3]}});
    // The move counts as done once the window reports exactly this box. While no window is found,
    // "box" of the null Json is null, which equals no array, so the wait goes on.
    EXPECT_TRUE(waitUntil([&] { return windowOf(window["pid"]).value_or(Json())["box"] == box; }));
  }

 private:
  std::filesystem::path folder_;
};

std::string lowercase(std::string text) {
  // Recognised text may hold UTF-8 bytes above 127; as negative chars they would be undefined
  // input for tolower.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

TEST_F(KdeCapture, TextRecognitionReadsADisplayCapture) {
  Json window = startWindow("handrel-kde-text", {"--color", "#ffffff", "--text", "Wayland capture works\nKWin 5"});
  ASSERT_TRUE(window.is_object());
  auto [reply, image] = capture(Json::array({bundleId("handrel-kde-text")}), /*ocr=*/true);
  ASSERT_TRUE(image) << reply.dump();
  EXPECT_EQ(image->width, 1280);
  EXPECT_EQ(image->height, 800);
  std::string read;
  // The newline keeps recognised lines apart, so a phrase is found only when it was read within
  // one line.
  for (const auto& line : reply.value("ocr", Json::array())) read += lowercase(line.value("text", "")) + "\n";
  EXPECT_NE(read.find("wayland capture works"), std::string::npos) << read;
  EXPECT_NE(read.find("kwin 5"), std::string::npos) << read;
}

TEST_F(KdeCapture, ACoveredWindowComesWholeAndOthersStayOut) {
  Json red = startWindow("handrel-kde-red", {"--color", "#ff0000"});
  Json green = startWindow("handrel-kde-green", {"--color", "#00ff00"});
  ASSERT_TRUE(red.is_object() && green.is_object());
  // Green covers the red window's right part.
  const Json redBox = Json::array({100.0, 100.0, 400.0, 300.0}), greenBox = Json::array({300.0, 150.0, 400.0, 300.0});
  // Red spans x 100 to 500 and y 100 to 400, green x 300 to 700 and y 150 to 450, so they overlap
  // at x 300 to 500, y 150 to 400.
  place(red, redBox);
  place(green, greenBox);
  // Green must be in front before the captures, or the covered point could show red when both are
  // included.
  EXPECT_EQ(helper.request({{"cmd", "activate"}, {"pid", green["pid"]}})["ok"], true);
  ASSERT_TRUE(waitUntil([&] { return frontPid() == green["pid"]; }));

  struct Case {
    Json include;
    const char* covered;   // a point of red under green: (450, 300)
    const char* redOnly;   // a point of red alone: (150, 150)
    const char* greenOnly; // a point of green alone: (650, 400)
  };
  // An empty list shows no window at all. With red alone, the covered point is red although green
  // lies over it on the screen; with both, green wins there, so the stacking order is kept.
  const Case cases[] = {
      {Json::array(), kMaskGrey, kMaskGrey, kMaskGrey},
      {Json::array({bundleId("handrel-kde-red")}), "#FF0000", "#FF0000", kMaskGrey},
      {Json::array({bundleId("handrel-kde-green")}), "#00FF00", kMaskGrey, "#00FF00"},
      {Json::array({bundleId("handrel-kde-red"), bundleId("handrel-kde-green")}), "#00FF00", "#FF0000", "#00FF00"},
  };
  for (const Case& c : cases) {
    auto [reply, image] = capture(c.include, /*ocr=*/false);
    ASSERT_TRUE(image) << reply.dump();
    EXPECT_EQ(rgbHex(*image, 450, 300), c.covered) << c.include.dump();
    EXPECT_EQ(rgbHex(*image, 150, 150), c.redOnly) << c.include.dump();
    EXPECT_EQ(rgbHex(*image, 650, 400), c.greenOnly) << c.include.dump();
    // Outside both windows, 10 pixels in from the picture's right and bottom edges.
    EXPECT_EQ(rgbHex(*image, 1270, 790), kMaskGrey) << "the desktop behind the windows";
  }
}

}  // namespace
}  // namespace handrel::testing
