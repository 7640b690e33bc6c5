// "installed" and "icon" through handrel-sim, on the example icons.

#include <gtest/gtest.h>

#include "image/base64.h"
#include "image/png.h"
#include "wire_process.h"

namespace handrel {
namespace {

using testing::WireProcess;

// The scene holds two bundles with the same bundle_id, and the expected list keeps only the first,
// under /Applications. Notes takes its name from the "ko" table because that is the preferred
// language, with CFBundleName as alt_name; Calculator has neither, so both names equal its file
// name without ".app".
TEST(InstalledWire, ListsTheCatalogueAndRendersIcons) {
  const std::string icons = std::string(HANDREL_EXAMPLES_DIR) + "/scenes/icons/";
  Json scene = {
      {"home", "/Users/kim"},
      {"preferred_languages", {"ko"}},
      {"bundles",
       {{{"path", "/Applications/Notes.app"},
         {"bundle_id", "com.example.notes"},
         {"info", {{"CFBundleName", "Notes"}}},
         {"localizations", {"en", "ko"}},
         {"loctable", {{"ko", {{"CFBundleDisplayName", "메모"}}}}},
         {"icon", icons + "notes.png"}},
        {{"path", "/Users/kim/Applications/Notes.app"}, {"bundle_id", "com.example.notes"}},
        {{"path", "/Applications/Utilities/Calculator.app"},
         {"bundle_id", "com.example.calculator"},
         {"icon", icons + "calculator.png"}}}},
  };
  WireProcess helper(scene);
  EXPECT_EQ(helper.request(Json{{"cmd", "installed"}, {"id", "i"}}),
            (Json{{"apps",
                   {{{"bundle_id", "com.example.notes"}, {"name", "메모"}, {"alt_name", "Notes"},
                     {"path", "/Applications/Notes.app"}},
                    {{"bundle_id", "com.example.calculator"}, {"name", "Calculator"}, {"alt_name", "Calculator"},
                     {"path", "/Applications/Utilities/Calculator.app"}}}},
                  {"id", "i"}}));

  // Each pair is the requested size and the expected edge in pixels: 8 is raised to 16, 1000 is
  // lowered to 256, and a null size stands for a request without one, which gives 64.
  for (auto [size, edge] : {std::pair{Json(8), 16}, {Json(1000), 256}, {Json(nullptr), 64}}) {
    Json request = {{"cmd", "icon"}, {"path", "/Applications/Utilities/Calculator.app"}};
    if (!size.is_null()) request["size"] = size;
    Json reply = helper.request(request);
    ASSERT_TRUE(reply["png"].is_string()) << reply.dump();
    auto bytes = image::decodeBase64(reply["png"].get<std::string>());
    // The optional is dereferenced on the next step, so a failed decode has to end the test here.
    ASSERT_TRUE(bytes);
    auto image = image::decodePng(*bytes);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width, edge);
    EXPECT_EQ(image->height, edge);
  }
  // A path that is no bundle of the scene gives a reply with no "png" key and no error, just the
  // id.
  EXPECT_EQ(helper.request(Json{{"cmd", "icon"}, {"path", "/Applications/Gone.app"}, {"id", 9}}), (Json{{"id", 9}}));
  EXPECT_EQ(helper.closeAndWait(), 0);
}

}  // namespace
}  // namespace handrel
