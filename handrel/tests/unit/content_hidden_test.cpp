// "content_hidden" on the replies of "ax" and "find": present and true for an
// application the workspace knows to withhold its content, absent otherwise.

#include <gtest/gtest.h>

#include "sim_harness.h"

namespace handrel {
namespace {

using testing::SimHarness;

constexpr int32_t kBrowser = 300;  // a browser window with nothing inside
constexpr int32_t kEditor = 400;

Json scene() {
  return Json::parse(R"({
    "displays": [{"id": 1, "box": [0, 0, 1440, 900], "main": true}],
    "apps": [
      {"pid": 300, "name": "Browser", "withholds_content": true, "ax": {"windows": [
        {"role": "AXWindow", "subrole": "AXStandardWindow", "title": "Page", "frame": [0, 0, 800, 600],
         "window_number": 61}]}},
      {"pid": 400, "name": "Editor", "ax": {"windows": [
        {"role": "AXWindow", "subrole": "AXStandardWindow", "title": "Doc", "frame": [0, 0, 800, 600],
         "window_number": 71, "children": [{"role": "AXButton", "title": "Save", "frame": [10, 10, 60, 20]}]}]}}],
    "front": 400,
    "windows": [{"id": 61, "pid": 300, "box": [0, 0, 800, 600]}, {"id": 71, "pid": 400, "box": [0, 0, 800, 600]}]
  })");
}

TEST(ContentHidden, MarksTheRepliesAboutAnApplicationThatWithholdsItsContent) {
  SimHarness harness(scene());
  struct Case {
    Json request;
    bool hidden;
  };
  const Case cases[] = {
      {{{"cmd", "ax"}, {"pid", kBrowser}}, true},
      {{{"cmd", "find"}, {"pid", kBrowser}, {"hwnd", 61}}, true},
      {{{"cmd", "find"}, {"pid", kBrowser}, {"hwnd", 61}, {"name", "nothing like this"}}, true},
      {{{"cmd", "ax"}, {"pid", kEditor}}, false},
      {{{"cmd", "find"}, {"pid", kEditor}, {"hwnd", 71}, {"name", "save"}}, false},
  };
  for (const Case& c : cases) {
    const Json reply = harness.call(c.request);
    SCOPED_TRACE(c.request.dump() + " → " + reply.dump());
    ASSERT_TRUE(reply.contains("elements"));
    if (c.hidden) {
      EXPECT_EQ(reply.value("content_hidden", Json()), Json(true));
    } else {
      EXPECT_FALSE(reply.contains("content_hidden"));
      EXPECT_FALSE(reply["elements"].empty());
    }
  }
  // An error reply stays an error: no search scope, no mark.
  const Json gone = harness.call({{"cmd", "find"}, {"pid", kBrowser}, {"hwnd", 99}});
  EXPECT_TRUE(gone.contains("error")) << gone.dump();
  EXPECT_FALSE(gone.contains("content_hidden"));
}

}  // namespace
}  // namespace handrel
