// The capture command in-process: the written PNG decoded and checked pixel
// by pixel (background, included windows in stacking order, the painted
// part of the menu bar strip), the failures, and scripted recognition.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "image/png.h"
#include "sim_harness.h"

namespace handrel {
namespace {

using testing::SimHarness;

// Display 1 (main, 400 x 300) carries the menu bar: drawn 20 points high in
// #E0E0E0 by the capture; Notes' menu bar has the same height and titles
// ending at x = 110. Display 2 lies to its right. Windows, front to back:
// Notes (red), Mail (blue, under Notes), Editor (green, along the top of
// both displays).
Json sceneJson() {
  // Pixel ranges used below follow from the boxes: Notes covers x 20-119 and y 100-179, Mail x
  // 80-179 and y 120-199, Editor x 0-599 and y 0-59. Notes and Mail overlap at x 80-119, y
  // 120-179. The status bar thickness (26) differs from the menu bar height (20) on purpose of the
  // strip cases: the last strip row shows which of the two was used.
  return Json::parse(R"({
    "displays": [{"id": 1, "box": [0, 0, 400, 300], "main": true},
                 {"id": 2, "box": [400, 0, 200, 150]}],
    "status_bar_thickness": 26,
    "apps": [
      {"pid": 100, "bundle_id": "com.example.notes", "name": "Notes",
       "ax": {"menu_bar": {"role": "AXMenuBar", "frame": [0, 0, 400, 20], "children": [
         {"role": "AXMenuBarItem", "title": "Notes", "frame": [10, 0, 40, 20]},
         {"role": "AXMenuBarItem", "title": "File", "frame": [50, 0, 60, 20]}]}}},
      {"pid": 200, "bundle_id": "com.example.mail", "name": "Mail"},
      {"pid": 300, "bundle_id": "com.example.editor", "name": "Editor"}],
    "front": 100,
    "capture": {
      "menu_bar": {"height": 20, "color": "#E0E0E0"},
      "windows": [
        {"pid": 100, "box": [20, 100, 100, 80], "color": "#FF0000"},
        {"pid": 200, "box": [80, 120, 100, 80], "color": "#0000FF"},
        {"pid": 300, "box": [0, 0, 600, 60], "color": "#00FF00"}]}
  })");
}

// Owns one fresh folder and deletes it with everything inside at scope end. A copy would share the
// path and delete the folder under the first object, so each test keeps a single instance.
class TempDir {
 public:
  TempDir() {
    // mkdtemp replaces the X's in place, so this has to be a writable array rather than a pointer
    // to a literal. The result points into the same array and is copied into path_ before the
    // array goes away.
    char pattern[] = "/tmp/handrel-capture-XXXXXX";
    path_ = mkdtemp(pattern);
  }
  ~TempDir() { std::filesystem::remove_all(path_); }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A pixel's colour by name, for readable expectations.
std::string colorName(const Image& image, int64_t x, int64_t y) {
  const uint8_t* p = image.pixel(x, y);
  struct Named {
    uint8_t r, g, b;
    const char* name;
  };
  // 224 is 0xE0, the menu bar colour of the scene; 128 is the grey expected wherever no included
  // window or menu is drawn.
  static const Named palette[] = {{128, 128, 128, "grey"}, {224, 224, 224, "menu"}, {255, 0, 0, "red"},
                                  {0, 0, 255, "blue"},     {0, 255, 0, "green"},    {255, 255, 255, "white"}};
  // Alpha is tested before the palette, so a pixel with a matching colour that is not fully opaque
  // never passes for that colour.
  if (p[3] != 255) return "transparent";
  for (const auto& n : palette)
    if (p[0] == n.r && p[1] == n.g && p[2] == n.b) return n.name;
  return "other";
}

// A row as runs of named colours: "menu 0-109, grey 110-399".
std::string describeRow(const Image& image, int64_t y) {
  std::string out;
  int64_t start = 0;
  // Runs up to and including x == width so that the last run is written too; the width test comes
  // first and keeps that step from reading past the row. With a colour change at 110 in a 400
  // pixel row, x = 110 writes "0-109" and x = 400 writes "110-399". Neighbouring colours outside
  // the palette share the name "other" and merge into one run.
  for (int64_t x = 1; x <= image.width; ++x) {
    if (x < image.width && colorName(image, x, y) == colorName(image, start, y)) continue;
    if (!out.empty()) out += ", ";
    out += colorName(image, start, y) + " " + std::to_string(start) + "-" + std::to_string(x - 1);
    start = x;
  }
  return out;
}

Json captureRequest(const std::string& out, Json extra = Json::object()) {
  Json request{{"cmd", "capture"}, {"display_id", 1}, {"width", 400}, {"height", 300}, {"out", out}};
  // Keys in extra replace the defaults above, so a case can override the display or the size as
  // well as add options.
  request.update(extra);
  return request;
}

// Rows count from zero: a lastStripRow of 19 means a strip of 20 rows. -1 stands for no strip,
// which makes row 0 the first row below it.
struct StripCase {
  const char* name;
  const char* sceneChange;  // merged into the scene
  const char* request;      // merged into the request
  // Rows: the strip's first row, its last row, the first row below it.
  int64_t lastStripRow;
  const char* stripRow;
  const char* belowRow;
};

TEST(CaptureMenuBar, PaintsExactlyTheStripThatShowsMoreThanTheIncludedApplications) {
  // The menu part ends at 109 because the File title covers x 50 to 110. Where the front
  // application has no usable menu bar on the captured display, the strip takes the status bar
  // thickness, 26 rows, hence 25. At half size 20 points become 10 rows (last row 9) and the
  // titles end at 110 / 2 = 55. Editor is included throughout because its green window lies under
  // the strip and shows where the paint stops.
  const StripCase cases[] = {
      {"front included keeps its menus", "{}",
       R"({"include": ["com.example.notes", "com.example.editor"]})", 19, "menu 0-109, grey 110-399",
       "green 0-399"},
      {"front not included: whole strip", "{}", R"({"include": ["com.example.editor"]})", 19, "grey 0-399",
       "green 0-399"},
      {"no front: status bar thickness", R"({"front": 0})",
       R"({"include": ["com.example.notes", "com.example.editor"]})", 25, "grey 0-399", "green 0-399"},
      {"front without a menu bar: status bar thickness", R"({"front": 300})", R"({"include": ["com.example.editor"]})",
       25, "grey 0-399", "green 0-399"},
      {"menu bar on another display", "{}",
       R"({"display_id": 2, "width": 200, "height": 150, "include": ["com.example.notes", "com.example.editor"]})",
       25, "grey 0-199", "green 0-199"},
      {"scaled by half", "{}",
       R"({"width": 200, "height": 150, "include": ["com.example.notes", "com.example.editor"]})", 9,
       "menu 0-54, grey 55-199", "green 0-199"},
      {"menu bar left out: nothing painted", "{}",
       R"({"menu_bar": false, "include": ["com.example.notes", "com.example.editor"]})", -1, "", "green 0-399"},
  };
  TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json scene = sceneJson();
    // update replaces whole top-level keys, which is enough here since the cases change only
    // "front".
    scene.update(Json::parse(c.sceneChange));
    SimHarness harness(scene);
    std::string out = dir.file("strip.png");
    Json reply = harness.call(captureRequest(out, Json::parse(c.request)));
    // The cases share one output path, so a failed capture has to stop the test here; otherwise
    // the picture of the preceding case would be checked instead.
    ASSERT_FALSE(reply.contains("error")) << reply;
    auto image = image::readPngFile(out);
    ASSERT_TRUE(image);
    ASSERT_EQ(image->width, reply["w"]);
    ASSERT_EQ(image->height, reply["h"]);
    // With no strip there is no row -1 to read. Otherwise the first and last rows pin both edges
    // of the strip, and the row after it proves that the paint goes no further.
    if (c.lastStripRow >= 0) {
      EXPECT_EQ(describeRow(*image, 0), c.stripRow);
      EXPECT_EQ(describeRow(*image, c.lastStripRow), c.stripRow);
    }
    EXPECT_EQ(describeRow(*image, c.lastStripRow + 1), c.belowRow);
  }
}

TEST(Capture, DrawsOnlyTheIncludedWindowsInStackingOrderOverGrey) {
  TempDir dir;
  SimHarness harness(sceneJson());
  std::string out = dir.file("windows.png");
  // Mail is listed before Notes although Notes is in front, so the rows below also show that the
  // order of the include list does not decide the stacking.
  Json reply = harness.call(captureRequest(out, {{"include", {"com.example.mail", "com.example.notes"}}}));
  // The duration varies from run to run, so it is copied from the reply and only its type is
  // checked. The request carries no id, which is answered as 0.
  EXPECT_EQ(reply, (Json{{"path", out}, {"w", 400}, {"h", 300}, {"capture_ms", reply["capture_ms"]}, {"id", 0}}));
  EXPECT_TRUE(reply["capture_ms"].is_number_integer());
  auto image = image::readPngFile(out);
  ASSERT_TRUE(image);
  // Editor is not included: grey under the masked strip; Notes over Mail.
  EXPECT_EQ(describeRow(*image, 30), "grey 0-399");
  // Row 110 lies above Mail's top edge at 120, so only Notes shows.
  EXPECT_EQ(describeRow(*image, 110), "grey 0-19, red 20-119, grey 120-399");
  // Both windows cross row 150; Notes hides Mail's x 80-119, leaving blue from 120.
  EXPECT_EQ(describeRow(*image, 150), "grey 0-19, red 20-119, blue 120-179, grey 180-399");
  // Notes ends at row 179, so Mail shows here in its full width from 80.
  EXPECT_EQ(describeRow(*image, 190), "grey 0-79, blue 80-179, grey 180-399");
  EXPECT_EQ(describeRow(*image, 299), "grey 0-399");
}

TEST(Capture, MatchesIncludedBundleIdentifiersExactly) {
  TempDir dir;
  SimHarness harness(sceneJson());
  std::string out = dir.file("case.png");
  // One identifier differs in case, the other by a trailing space. Neither selects a window, and a
  // list that matches nothing is still a successful capture.
  Json reply = harness.call(captureRequest(out, {{"include", {"com.example.Mail", "com.example.mail "}}}));
  ASSERT_FALSE(reply.contains("error")) << reply;
  auto image = image::readPngFile(out);
  ASSERT_TRUE(image);
  EXPECT_EQ(describeRow(*image, 150), "grey 0-399");
}

TEST(Capture, ReportsFailuresAndGoesOn) {
  TempDir dir;
  struct FailureCase {
    const char* name;
    const char* sceneChange;
    Json request;
    Json error;
  };
  // An absent display id is read as 0 and reported as such. The largest 32-bit id is sent as a
  // floating-point number and must come back in the message as plain unsigned digits, neither
  // negative nor in exponent form.
  const FailureCase cases[] = {
      {"missing display id", "{}", Json{{"cmd", "capture"}, {"out", dir.file("a.png")}},
       {{"code", "display_not_found"}, {"message", "화면을 찾지 못함: 0"}}},
      {"display not shareable", R"({"capture": {"displays": [1]}})",
       captureRequest(dir.file("b.png"), {{"display_id", 2}}),
       {{"code", "display_not_found"}, {"message", "화면을 찾지 못함: 2"}}},
      {"largest display id", "{}", captureRequest(dir.file("c.png"), {{"display_id", 4294967295.0}}),
       {{"code", "display_not_found"}, {"message", "화면을 찾지 못함: 4294967295"}}},
      {"content refused", R"({"capture": {"content_error": "The user declined screen recording."}})",
       captureRequest(dir.file("d.png")), {{"code", "failed"}, {"message", "The user declined screen recording."}}},
      {"screenshot failed", R"({"capture": {"screenshot_error": "Stream failed."}})",
       captureRequest(dir.file("e.png")), {{"code", "failed"}, {"message", "Stream failed."}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Json scene = sceneJson();
    // merge_patch descends into nested objects, unlike update: adding "content_error" to "capture"
    // keeps the windows and the menu bar of the scene.
    scene.merge_patch(Json::parse(c.sceneChange));
    SimHarness harness(scene);
    Json reply = harness.call(c.request);
    EXPECT_EQ(reply["error"], c.error);
    // A refused capture must not leave a file behind, not even an empty one.
    EXPECT_FALSE(std::filesystem::exists(c.request["out"].get<std::string>()));
  }

  // One harness serves all of these bad paths and then the good one, which proves that a failed
  // write does not spoil later requests.
  SimHarness harness(sceneJson());
  for (const std::string out : {std::string(""), dir.file("missing/folder.png"), std::string("/proc/no.png")}) {
    Json reply = harness.call(captureRequest(out));
    // Only the code is compared for unwritable paths; the message is left open.
    EXPECT_EQ(reply["error"]["code"], "failed") << out;
  }
  EXPECT_FALSE(harness.call(captureRequest(dir.file("fine.png"))).contains("error"));
}

TEST(Capture, ReplacesAnExistingFile) {
  TempDir dir;
  SimHarness harness(sceneJson());
  std::string out = dir.file("again.png");
  ASSERT_FALSE(harness.call(captureRequest(out, {{"width", 400}, {"height", 300}})).contains("error"));
  // The second picture is smaller, so a width of 40 can only come from the new file.
  ASSERT_FALSE(harness.call(captureRequest(out, {{"width", 40}, {"height", 30}})).contains("error"));
  auto image = image::readPngFile(out);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 40);
}

// Scripted observations, in the recognizer's bottom-left convention.
TEST(CaptureRecognition, ConvertsScriptedObservationsAndSkipsThoseWithoutCandidate) {
  TempDir dir;
  Json scene = sceneJson();
  // The vertical origin is flipped with y' = 1 - y - height: "File" gives 1 - 0.75 - 0.25 = 0, the
  // second text 1 - 0 - 0.5 = 0.5. The entry without text is dropped.
  scene["text_recognition"] = Json::parse(R"({"observations": [
      {"text": "File", "conf": 0.1, "box": [0.25, 0.75, 0.5, 0.25]},
      {"box": [0.1, 0.1, 0.2, 0.2]},
      {"text": "안녕", "conf": 1, "box": [0, 0, 0.125, 0.5]}]})");
  SimHarness harness(scene);
  std::string out = dir.file("ocr.png");
  Json reply = harness.call(captureRequest(out, {{"ocr", true}}));
  // The confidence passes through single precision, so 0.1 comes back as the nearest float widened
  // to a double.
  EXPECT_EQ(reply["ocr"], Json::parse(R"([
      {"text": "File", "conf": 0.10000000149011612, "box": [0.25, 0.0, 0.5, 0.25]},
      {"text": "안녕", "conf": 1.0, "box": [0.0, 0.5, 0.125, 0.5]}])"));

  Json without = harness.call(captureRequest(out));
  EXPECT_FALSE(without.contains("ocr"));
  // A numeric 0 switches recognition off just as leaving the key out does.
  Json off = harness.call(captureRequest(out, {{"ocr", 0}}));
  EXPECT_FALSE(off.contains("ocr"));
}

TEST(CaptureRecognition, AFailingRecognitionFailsTheRequestButKeepsTheFile) {
  TempDir dir;
  Json scene = sceneJson();
  scene["text_recognition"] = Json{{"error", "recognition failed"}};
  SimHarness harness(scene);
  std::string out = dir.file("kept.png");
  EXPECT_EQ(harness.call(captureRequest(out, {{"ocr", true}}))["error"],
            (Json{{"code", "failed"}, {"message", "recognition failed"}}));
  // The picture stays readable although the reply is an error, so callers cannot take an error as
  // proof that no file was written.
  EXPECT_TRUE(image::readPngFile(out));
}

}  // namespace
}  // namespace handrel
