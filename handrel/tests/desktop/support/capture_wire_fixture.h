#pragma once
// What the "capture" wire tests share on every desktop: a folder of their
// own for the PNG files, captures over the wire read back, the main display,
// the project's test window with an identity of its own, and the check of
// what text recognition reads in the text window.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "desktop_windows.h"
#include "handrel_wire.h"
#include "platform/json.h"
#include "values/image.h"

namespace handrel::testing {

// A bundle identifier: its desktop entry's file name.
inline std::string bundleId(const std::string& entryId) { return entryId + ".desktop"; }

// The project's test window with a desktop entry of its own (matched by its
// WM_CLASS), so that it has a bundle identifier. (The entry's command line
// leaves out the window's other arguments: a text of several lines has no
// place in it.)
std::vector<std::string> identifiedWindow(const std::string& id, std::vector<std::string> arguments);

// The two lines of the text window, English above Korean.
inline constexpr char kRecognisedText[] = "Hello capture\n안녕하세요 세계";

// What an "include" names of two identified applications, green and red:
// the cases of the tests that only the included applications show.
struct InclusionCase {
  Json include;
  bool greenShows, redShows;
};
std::vector<InclusionCase> inclusionCases(const std::string& greenBundleId, const std::string& redBundleId);

// What a picture should show at a point: a colour ("#RRGGBB"), or "" where
// it is not checked.
using ExpectedColour = std::function<std::string(int x, int y)>;
// How many pixels of `image` over `areas` differ from `expected`.
int64_t unexpectedPixels(const Image& image, const std::vector<WindowFrame>& areas, const ExpectedColour& expected);

// Whether a point lies in a frame.
inline bool inside(const WindowFrame& area, int x, int y) {
  return x >= area.x && y >= area.y && x < area.x + area.width && y < area.y + area.height;
}

class CaptureWireTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string out(const std::string& name) const { return (folder_ / name).string(); }

  // The id of the main display, asked over the wire.
  static uint32_t mainDisplay(HandrelWire& helper);

  // Captures into out(name) and reads the PNG back; fails the test on an
  // error reply (kept in lastReply_).
  std::optional<Image> capture(HandrelWire& helper, Json request, const std::string& name);

  // That the "ocr" of the last reply holds both lines of kRecognisedText,
  // each within `frame` (of a display of width x height points), English
  // above Korean.
  void expectTheTextWindowsLines(const WindowFrame& frame, double width, double height);

  Json lastReply_;

 private:
  std::filesystem::path folder_;
};

}  // namespace handrel::testing
