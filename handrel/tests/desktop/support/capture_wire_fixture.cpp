/*
 * Prepares identifiable test windows, takes captures through the helper and checks the resulting
 * pixels and recognised text. A test's captures go into a folder made in SetUp and removed in
 * TearDown. capture also leaves the helper's reply in lastReply_, which expectTheTextWindowsLines
 * reads, so a capture that asked for text must come first.
 */
#include "capture_wire_fixture.h"

#include <unistd.h>

#include <cctype>

#include "desktop_entries.h"
#include "image/png.h"
#include "test_apps.h"

namespace handrel::testing {

// Installs the entry but starts nothing: the caller runs the returned command. The entry has to
// exist under the same id as the window's class for the window to be tied to it.
std::vector<std::string> identifiedWindow(const std::string& id, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {"--wm-class", id, "--title", id});
  installDesktopEntry(TestDesktopEntry{id, id, testWindowArgv({"--wm-class", id}), id});
  return testWindowArgv(arguments);
}

// Each case is a list of bundle ids, then whether the green and the red window are expected to be
// included. An empty list includes neither.
std::vector<InclusionCase> inclusionCases(const std::string& greenBundleId, const std::string& redBundleId) {
  std::string shouted = greenBundleId;
  // The cast matters because toupper is undefined for negative char values.
  for (char& c : shouted) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return {
      {Json::array(), false, false},
      {Json::array({"handrel-test-not-running.desktop"}), false, false},
      {Json::array({shouted}), false, false},  // matched exactly
      {Json::array({greenBundleId}), true, false},
      {Json::array({greenBundleId, redBundleId}), true, true},
  };
}

// Counts pixels, not areas: one wrong pixel inside two overlapping areas counts twice.
int64_t unexpectedPixels(const Image& image, const std::vector<WindowFrame>& areas, const ExpectedColour& expected) {
  int64_t wrong = 0;
  for (const WindowFrame& area : areas)
    for (int y = area.y; y < area.y + area.height; ++y)
      for (int x = area.x; x < area.x + area.width; ++x) {
        // An empty string means that this pixel may have any colour, which lets a caller leave out
        // edges or covered parts.
        const std::string colour = expected(x, y);
        wrong += !colour.empty() && rgbHex(image, x, y) != colour;
      }
  return wrong;
}

void CaptureWireTest::SetUp() {
  // The process id keeps test processes running at the same time out of each other's folders.
  folder_ = std::filesystem::temp_directory_path() / ("handrel-capture-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder_);
}

void CaptureWireTest::TearDown() { std::filesystem::remove_all(folder_); }

uint32_t CaptureWireTest::mainDisplay(HandrelWire& helper) {
  Json reply = helper.request({{"cmd", "displays"}});
  for (const auto& display : reply.value("displays", Json::array()))
    if (display.value("main", false)) return display.value("id", 0u);
  ADD_FAILURE() << "no main display in " << reply.dump();
  return 0;
}

// The request is taken by value, so adding the command and the output path does not alter the
// caller's copy. A wrong path in the reply is recorded as a failure, yet the file is still read.
std::optional<Image> CaptureWireTest::capture(HandrelWire& helper, Json request, const std::string& name) {
  request["cmd"] = "capture";
  request["out"] = out(name);
  Json reply = helper.request(request, 30);
  EXPECT_EQ(reply.value("path", ""), out(name)) << reply.dump();
  lastReply_ = reply;
  return image::readPngFile(out(name));
}

// Line boxes are fractions of the captured image; width and height scale them to the frame's
// units. With a width of 1280, a box starting at 0.25 starts at 320.
void CaptureWireTest::expectTheTextWindowsLines(const WindowFrame& frame, double width, double height) {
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
    const double x = box[0].get<double>() * width, y = box[1].get<double>() * height;
    const double w = box[2].get<double>() * width, h = box[3].get<double>() * height;
    // Two units of slack on each side allow for recognition rounding: a frame at x 100 accepts a
    // line from 98 on.
    EXPECT_GE(x, frame.x - 2) << line->dump();
    EXPECT_GE(y, frame.y - 2) << line->dump();
    EXPECT_LE(x + w, frame.x + frame.width + 2) << line->dump();
    EXPECT_LE(y + h, frame.y + frame.height + 2) << line->dump();
    EXPECT_GT(h, 10) << line->dump();
  }
  // Both values are fractions of the same height, so they compare without scaling; the smaller one
  // is higher up.
  EXPECT_LT((*english)["box"][1].get<double>(), (*korean)["box"][1].get<double>());
}

}  // namespace handrel::testing
