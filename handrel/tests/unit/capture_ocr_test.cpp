// Real text recognition of a simulated capture: the window's picture shows
// an English and a Korean line (NanumGothic); the capture reads them back
// with boxes that cover their ink.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "image/png.h"
#include "sim_harness.h"

namespace handrel {
namespace {

using testing::SimHarness;

struct PixelBox {
  int64_t left, top, right, bottom;  // inclusive
};

// Bounding boxes of the dark pixels, one per band of rows separated by rows
// without any.
std::vector<PixelBox> inkLines(const Image& image) {
  std::vector<PixelBox> lines;
  bool inLine = false;
  for (int64_t y = 0; y < image.height; ++y) {
    int64_t first = -1, last = -1;
    for (int64_t x = 0; x < image.width; ++x)
      if (image.pixel(x, y)[0] < 100) {
        if (first < 0) first = x;
        last = x;
      }
    if (first < 0) {
      inLine = false;
      continue;
    }
    if (!inLine) lines.push_back(PixelBox{first, y, last, y});
    inLine = true;
    PixelBox& box = lines.back();
    box.left = std::min(box.left, first);
    box.right = std::max(box.right, last);
    box.bottom = y;
  }
  return lines;
}

TEST(CaptureRealRecognition, ReadsEnglishAndKoreanLinesWithBoxesCoveringThem) {
  const Json scene = Json::parse(R"({
    "displays": [{"id": 1, "box": [0, 0, 800, 500], "main": true}],
    "apps": [{"pid": 100, "bundle_id": "com.example.notes", "name": "Notes"}],
    "front": 100,
    "capture": {"windows": [{"pid": 100, "box": [100, 120, 520, 170], "image": "capture/notes.png"}]}
  })");
  SimHarness harness(scene);
  const std::string out = "/tmp/handrel-ocr-" + std::to_string(getpid()) + ".png";
  Json reply = harness.call({{"cmd", "capture"}, {"display_id", 1}, {"include", {"com.example.notes"}},
                             {"width", 800}, {"height", 500}, {"out", out}, {"ocr", true}});
  auto image = image::readPngFile(out);
  std::filesystem::remove(out);
  ASSERT_TRUE(image);
  ASSERT_TRUE(reply.contains("ocr")) << reply;

  const Json& lines = reply["ocr"];
  ASSERT_EQ(lines.size(), 2u) << lines;
  EXPECT_EQ(lines[0]["text"], "Meeting notes for Friday");
  EXPECT_EQ(lines[1]["text"], "회의 자료를 정리합니다");

  const auto ink = inkLines(*image);
  ASSERT_EQ(ink.size(), 2u);
  for (size_t k = 0; k < 2; ++k) {
    SCOPED_TRACE(k);
    const Json& line = lines[k];
    EXPECT_GT(line["conf"].get<double>(), 0.5);
    EXPECT_LE(line["conf"].get<double>(), 1.0);
    const Json& box = line["box"];
    const double left = box[0].get<double>() * 800, top = box[1].get<double>() * 500;
    const double right = left + box[2].get<double>() * 800, bottom = top + box[3].get<double>() * 500;
    // Covers the ink (to a pixel) and not much more.
    EXPECT_LE(left, ink[k].left + 1);
    EXPECT_LE(top, ink[k].top + 1);
    EXPECT_GE(right, ink[k].right);
    EXPECT_GE(bottom, ink[k].bottom);
    EXPECT_GE(left, ink[k].left - 12);
    EXPECT_GE(top, ink[k].top - 12);
    EXPECT_LE(right, ink[k].right + 12);
    EXPECT_LE(bottom, ink[k].bottom + 12);
  }
}

}  // namespace
}  // namespace handrel
