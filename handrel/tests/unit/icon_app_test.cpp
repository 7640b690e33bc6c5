// Application icons: the clamped square size, the icon drawn over the whole
// square, PNG and Base64 that decode back, and the empty replies.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "image/base64.h"
#include "image/draw.h"
#include "image/png.h"
#include "sim_harness.h"

namespace handrel {
namespace {

using testing::SimHarness;

// A 2 × 2 icon file (red, green / blue, transparent) in a folder of its own.
class IconFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/handrel-icons-XXXXXX";
    // A fatal failure here keeps the test body from running without its folder. mkdtemp fills in
    // the name in place, so templ is copied only afterwards.
    ASSERT_TRUE(mkdtemp(templ));
    dir_ = templ;
    // The fourth pixel is never filled and stays fully transparent.
    Image icon(2, 2);
    image::fillRect(icon, {0, 0, 1, 1}, Color{1, 0, 0, 1});
    image::fillRect(icon, {1, 0, 1, 1}, Color{0, 1, 0, 1});
    image::fillRect(icon, {0, 1, 1, 1}, Color{0, 0, 1, 1});
    auto png = image::encodePng(icon);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a harness reads it.
    std::ofstream(dir_ + "/quad.png", std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
    std::ofstream(dir_ + "/broken.png") << "not a png";
  }
  void TearDown() override {
    std::remove((dir_ + "/quad.png").c_str());
    std::remove((dir_ + "/broken.png").c_str());
    // std::remove deletes only an empty folder, so both files have to go first.
    std::remove(dir_.c_str());
  }

  SimHarness harness() {
    Json scene = {{"bundles", Json::array({
                                  {{"path", "/Applications/Quad.app"}, {"bundle_id", "q"}, {"icon", "quad.png"}},
                                  {{"path", "/Applications/Red.app"},
                                   {"bundle_id", "r"},
                                   {"icon", {{"color", {255, 0, 0}}, {"width", 40}, {"height", 10}}}},
                                  {{"path", "/Applications/Blank.app"}, {"bundle_id", "b"}, {"icon", nullptr}},
                              })},
                  {"files", Json::array({{{"path", "/Users/user/notes.txt"}}})}};
    // The folder is passed along so that the relative name "quad.png" in the scene can be found.
    // Red is described by colour and size instead of a file, and Blank explicitly has no icon.
    return SimHarness(scene, dir_);
  }

  std::string dir_;
};

// The image of an icon reply; fails the test when it does not decode.
std::optional<Image> decodeReply(const Json& reply) {
  // A missing or non-string "png" gives an empty result instead of an exception, so callers can
  // assert on it with their own message.
  if (!reply.contains("png") || !reply["png"].is_string()) return std::nullopt;
  auto bytes = image::decodeBase64(reply["png"].get<std::string>());
  if (!bytes) return std::nullopt;
  return image::decodePng(*bytes);
}

TEST_F(IconFiles, RendersASquareOfTheClampedSize) {
  SimHarness h = harness();
  // Positive numbers are held between 16 and 256 after dropping the fraction: 8 gives 16, 1000
  // gives 256, 99.9 gives 99. Zero, negative numbers and strings fall back to 64, as a missing
  // size does. true counts as 1 and is therefore raised to 16.
  const std::pair<Json, int64_t> cases[] = {
      {8, 16}, {16, 16}, {17, 17}, {64, 64}, {256, 256}, {257, 256}, {1000, 256}, {nullptr, 64}, {0, 64},
      {-3, 64}, {"128", 64}, {true, 16}, {99.9, 99},
  };
  for (const auto& [size, edge] : cases) {
    Json request = {{"cmd", "icon"}, {"path", "/Applications/Red.app"}};
    // A null in the table means that the request has no size key at all.
    if (!size.is_null()) request["size"] = size;
    Json reply = h.call(request);
    EXPECT_EQ(reply.size(), 2u) << reply.dump();  // "png" and "id"
    auto image = decodeReply(reply);
    ASSERT_TRUE(image) << size.dump();
    EXPECT_EQ(image->width, edge) << size.dump();
    EXPECT_EQ(image->height, edge) << size.dump();
    // The 40 × 10 red icon is stretched over the whole square.
    for (auto [x, y] : {std::pair<int64_t, int64_t>{0, 0}, {edge - 1, edge - 1}, {edge / 2, 0}})
      EXPECT_EQ(std::vector<uint8_t>(image->pixel(x, y), image->pixel(x, y) + 4),
                (std::vector<uint8_t>{255, 0, 0, 255}));
  }
}

TEST_F(IconFiles, DrawsTheIconFileOverTheSquareKeepingTransparency) {
  SimHarness h = harness();
  // At size 32 each source pixel covers a 16 × 16 block, so the four corners probe one block each.
  auto image = decodeReply(h.call(Json{{"cmd", "icon"}, {"path", "/Applications/Quad.app"}, {"size", 32}}));
  ASSERT_TRUE(image);
  auto at = [&](int64_t x, int64_t y) { return std::vector<uint8_t>(image->pixel(x, y), image->pixel(x, y) + 4); };
  EXPECT_EQ(at(0, 0), (std::vector<uint8_t>{255, 0, 0, 255}));
  EXPECT_EQ(at(31, 0), (std::vector<uint8_t>{0, 255, 0, 255}));
  EXPECT_EQ(at(0, 31), (std::vector<uint8_t>{0, 0, 255, 255}));
  // Only alpha is checked, since the colour of a fully transparent pixel carries no meaning.
  EXPECT_EQ(at(31, 31)[3], 0);
}

TEST_F(IconFiles, AlwaysCarriesAnAlphaChannel) {
  SimHarness h = harness();
  constexpr uint8_t kRgbaColourType = 6;
  // An opaque scene icon, the opaque generic icon, an icon with a
  // transparent corner.
  for (const char* path : {"/Applications/Red.app", "/Users/user/notes.txt", "/Applications/Quad.app"}) {
    Json reply = h.call(Json{{"cmd", "icon"}, {"path", path}, {"size", 16}});
    auto bytes = image::decodeBase64(reply.value("png", ""));
    // Offset 25 is 8 bytes of signature, 4 of chunk length, 4 of chunk type, 4 each for width and
    // height, and 1 for bit depth. The size test guards that access; a missing "png" decodes to no
    // bytes and fails here too.
    ASSERT_TRUE(bytes && bytes->size() > 25) << path;
    EXPECT_EQ((*bytes)[25], kRgbaColourType) << path;  // the header chunk's colour type
  }
}

TEST_F(IconFiles, AnyExistingPathHasTheWorkspaceIcon) {
  SimHarness h = harness();
  // The two folders are not listed in the scene themselves, yet they count as existing. Without a
  // size the edge is 64.
  for (const char* path : {"/Users/user/notes.txt", "/Applications", "/"}) {
    auto image = decodeReply(h.call(Json{{"cmd", "icon"}, {"path", path}}));
    ASSERT_TRUE(image) << path;
    EXPECT_EQ(image->width, 64);
  }
}

TEST_F(IconFiles, RepliesEmptyWhenThereIsNoIcon) {
  SimHarness h = harness();
  for (Json request : {Json{{"path", "/Applications/Missing.app"}}, Json{{"path", ""}}, Json::object(),
                       Json{{"path", 5}}, Json{{"path", "/Applications/Blank.app"}, {"size", 32}}}) {
    request["cmd"] = "icon";
    request["id"] = "x";
    // Comparing the whole object proves that there is neither a "png" nor an "error": a missing
    // icon is a normal answer. This also holds for an absent or non-string path.
    EXPECT_EQ(h.call(request), (Json{{"id", "x"}})) << request.dump();
  }
}

TEST_F(IconFiles, AnUnreadableIconFileStopsTheSceneFromLoading) {
  Json scene = {{"bundles", {{{"path", "/Applications/B.app"}, {"icon", "broken.png"}}}}};
  // The first file exists but is no PNG, the second does not exist. Both must fail while the
  // harness is built, before any request is sent.
  EXPECT_THROW(SimHarness(scene, dir_), std::runtime_error);
  scene["bundles"][0]["icon"] = "absent.png";
  EXPECT_THROW(SimHarness(scene, dir_), std::runtime_error);
}

}  // namespace
}  // namespace handrel
