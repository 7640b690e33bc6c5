// "capture" at the wire, through a real handrel-sim process: error replies,
// exact include matching, the menu bar masked by default, a time-out that
// leaves the next capture its own result, and a process that goes on after
// failures.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "image/png.h"
#include "pixel_colour.h"
#include "wire_process.h"

namespace handrel::testing {
namespace {

// Display 1 (400 x 300) with the menu bar in #E0E0E0, 20 points high; Notes
// (front, red window) has menu titles up to x = 110.
Json scene(Json capture = Json::object()) {
  // The mask tests rely on these numbers: the strip covers rows 0 to 19, the menu titles columns 0
  // to 109, and the red window x 20 to 119 and y 100 to 179.
  Json s = Json::parse(R"({
    "displays": [{"id": 1, "box": [0, 0, 400, 300], "main": true}],
    "apps": [
      {"pid": 100, "bundle_id": "com.example.notes", "name": "Notes",
       "ax": {"menu_bar": {"role": "AXMenuBar", "frame": [0, 0, 400, 20], "children": [
         {"role": "AXMenuBarItem", "title": "Notes", "frame": [10, 0, 100, 20]}]}}}],
    "front": 100,
    "capture": {"menu_bar": {"height": 20, "color": "#E0E0E0"},
                "windows": [{"pid": 100, "box": [20, 100, 100, 80], "color": "#FF0000"}]}
  })");
  // The merge is shallow: a key given by the caller replaces the whole value of that key, and the
  // others stay. Passing only delays keeps the menu bar and the window.
  s["capture"].update(capture);
  return s;
}

// Owns a scratch folder for one test. The tests declare it before the helper, so it is destroyed
// after the helper and the folder outlives the process that writes into it.
class OutDir {
 public:
  // The process id in the name keeps test processes running at the same time out of each other's
  // files.
  OutDir() : path_("/tmp/handrel-capture-wire-" + std::to_string(getpid())) {
    std::filesystem::create_directories(path_);
  }
  ~OutDir() { std::filesystem::remove_all(path_); }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Builds a full-display request at one pixel per point. Keys in "extra" are applied last and so
// override the defaults, for example a smaller width.
Json capture(const std::string& out, Json extra = Json::object()) {
  Json request{{"cmd", "capture"}, {"display_id", 1}, {"width", 400}, {"height", 300}, {"out", out}};
  request.update(extra);
  return request;
}

// 4294967295 is the largest 32-bit value: it is a well-formed identifier that matches no display.
// One more no longer fits and is refused as input instead.
TEST(CaptureWire, AnswersDisplayErrorsWithTheIdentifierAndGoesOn) {
  OutDir dir;
  WireProcess helper(scene());
  EXPECT_EQ(helper.request(capture(dir.file("a.png"), {{"display_id", 4294967295LL}, {"id", 1}})).dump(),
            R"({"error":{"code":"display_not_found","message":"화면을 찾지 못함: 4294967295"},"id":1})");
  // A missing identifier is read as 0, which the message then names.
  EXPECT_EQ(helper.request({{"cmd", "capture"}, {"id", 2}}).dump(),
            R"({"error":{"code":"display_not_found","message":"화면을 찾지 못함: 0"},"id":2})");
  EXPECT_EQ(helper.request(capture(dir.file("b.png"), {{"display_id", 4294967296LL}}))["error"]["code"],
            "invalid_input");
  // The same process still captures normally after three refusals.
  EXPECT_EQ(helper.request(capture(dir.file("c.png"), {{"id", 3}}))["w"], 400);
}

TEST(CaptureWire, KeepsAndMasksTheMenuBarByDefaultAndMatchesIncludeExactly) {
  OutDir dir;
  WireProcess helper(scene());
  // The capture time varies from run to run, so the expected reply borrows it from the actual one;
  // every other key is fixed.
  Json reply = helper.request(capture(dir.file("included.png"), {{"include", {"com.example.notes"}}, {"id", 5}}));
  // Without "ocr" the reply has exactly these keys.
  EXPECT_EQ(reply, (Json{{"path", dir.file("included.png")}, {"w", 400}, {"h", 300},
                         {"capture_ms", reply["capture_ms"]}, {"id", 5}}));
  auto included = image::readPngFile(dir.file("included.png"));
  ASSERT_TRUE(included);
  EXPECT_EQ(rgbHex(*included, 0, 0), "#E0E0E0");    // Notes' own menus
  EXPECT_EQ(rgbHex(*included, 109, 19), "#E0E0E0");
  // Column 109 is the last one of Notes' menus and 110 the first masked one, so this pair of
  // checks pins the edge to the pixel.
  EXPECT_EQ(rgbHex(*included, 110, 0), "#808080");  // the rest of the strip
  EXPECT_EQ(rgbHex(*included, 399, 19), "#808080");
  EXPECT_EQ(rgbHex(*included, 50, 150), "#FF0000");

  // A capital letter is enough to miss. That is no error; the image is written with both the menus
  // and the window masked.
  ASSERT_FALSE(helper.request(capture(dir.file("other-case.png"), {{"include", {"com.example.Notes"}}}))
                   .contains("error"));
  auto otherCase = image::readPngFile(dir.file("other-case.png"));
  ASSERT_TRUE(otherCase);
  EXPECT_EQ(rgbHex(*otherCase, 0, 0), "#808080");
  EXPECT_EQ(rgbHex(*otherCase, 50, 150), "#808080");
}

// The first screenshot takes 1000 ms against a wait of 400 ms, so it finishes after its request
// was already answered. The three requests use different sizes, so a result delivered to the wrong
// request would show in the width.
TEST(CaptureWire, ATimedOutCaptureLeavesTheNextOneItsOwnResult) {
  OutDir dir;
  Json slowScene = scene({{"screenshot_delays_ms", {1000, 0}}});
  slowScene["limits"] = {{"async_wait_ms", 400}};
  WireProcess helper(slowScene);
  // Taken before the request, so the later sleep is measured from a point no later than the start
  // of the slow screenshot.
  auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(helper.request(capture(dir.file("slow.png"), {{"width", 200}, {"height", 150}, {"id", 1}})).dump(),
            R"({"error":{"code":"timeout","message":"캡처 시간 초과"},"id":1})");
  Json next = helper.request(capture(dir.file("next.png"), {{"width", 100}, {"height", 75}, {"id", 2}}));
  EXPECT_EQ(next["w"], 100);
  EXPECT_EQ(next["h"], 75);
  // Once the abandoned screenshot has finished, it has still written nothing.
  std::this_thread::sleep_until(started + std::chrono::milliseconds(1300));
  EXPECT_FALSE(std::filesystem::exists(dir.file("slow.png")));
  // Asks again after the late finish, when a leftover result could be picked up by the next
  // request.
  Json later = helper.request(capture(dir.file("later.png"), {{"width", 40}, {"height", 30}, {"id", 3}}));
  EXPECT_EQ(later["w"], 40);
  // The late screenshot must not have replaced the earlier file either.
  auto image = image::readPngFile(dir.file("next.png"));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 100);
}

TEST(CaptureWire, AnUnwritableFileFailsTheRequestOnly) {
  OutDir dir;
  WireProcess helper(scene());
  // The parent folders do not exist and are not created for the caller.
  Json reply = helper.request(capture(dir.file("no/such/folder.png"), {{"id", 1}}));
  EXPECT_EQ(reply["error"]["code"], "failed");
  // Only the presence of a message is checked, not its wording.
  EXPECT_FALSE(reply["error"]["message"].get<std::string>().empty());
  EXPECT_EQ(helper.request(capture("", {{"id", 2}}))["error"]["code"], "failed");
  EXPECT_EQ(helper.request(capture(dir.file("ok.png"), {{"id", 3}}))["path"], dir.file("ok.png"));
  EXPECT_EQ(helper.closeAndWait(), 0);
}

}  // namespace
}  // namespace handrel::testing
