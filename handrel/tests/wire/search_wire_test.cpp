// Element search at the wire: find in a window, act on what was found,
// search below a found element.

#include <gtest/gtest.h>

#include "wire_process.h"

namespace handrel::testing {
namespace {

// The accessibility window and the window server's record share the number 41, which is what
// "hwnd" names in the requests. The password field lists AXValue as settable, so a refused write
// there comes from its secure subrole.
const Json kScene = Json::parse(R"({
  "apps": [{"pid": 100, "name": "Notes", "ax": {"windows": [
    {"role": "AXWindow", "title": "Settings", "frame": [0, 25, 600, 400], "window_number": 41, "children": [
      {"role": "AXGroup", "title": "Options", "frame": [10, 40, 580, 200], "children": [
        {"role": "AXCheckBox", "title": "Wrap lines", "value": 0, "frame": [20, 50, 120, 20], "actions": ["AXPress"]},
        {"role": "AXTextField", "subrole": "AXSecureTextField", "title": "Password", "frame": [20, 80, 200, 20],
         "settable": ["AXValue"]}]},
      {"role": "AXButton", "title": "OK", "frame": [500, 380, 80, 24], "actions": ["AXPress"]}]}]}}],
  "windows": [{"id": 41, "pid": 100, "owner": "Notes", "title": "Settings", "box": [0, 25, 600, 400]}]
})");

// Handles are positions in the latest find: every new search renumbers them, so the order of the
// requests matters. Handle 0 is the check box, then the group, then the password field.
TEST(SearchWire, FindsAndActsOnWhatItFound) {
  WireProcess helper(kScene);
  EXPECT_EQ(helper.request({{"cmd", "find"}, {"pid", 100}, {"id", 1}}),
            Json::parse(R"({"error": {"code": "invalid_input", "message": "hwnd나 within이 필요하다"}, "id": 1})"));
  // "wrap" finds "Wrap lines", so the name matches on a part and regardless of case.
  Json reply = helper.request({{"cmd", "find"}, {"pid", 100}, {"hwnd", 41}, {"name", "wrap"}});
  ASSERT_EQ(reply["total"], 1) << reply;
  EXPECT_EQ(reply["elements"][0]["checked"], false);
  EXPECT_EQ(helper.request({{"cmd", "act"}, {"h", 0}, {"pid", 100}, {"action", "check"}})["ok"], true);
  // Searching again reads the state back from the application, which proves that the action took
  // effect, and also renews handle 0.
  EXPECT_EQ(helper.request({{"cmd", "find"}, {"pid", 100}, {"hwnd", 41}, {"name", "wrap"}})["elements"][0]["checked"], true);

  ASSERT_EQ(helper.request({{"cmd", "find"}, {"pid", 100}, {"hwnd", 41}, {"roles", {"AXGroup"}}})["total"], 1);
  // Here "within" 0 is the group found just before; the search below it replaces that handle with
  // the text field.
  reply = helper.request({{"cmd", "find"}, {"pid", 100}, {"within", 0}, {"roles", {"AXTextField"}}});
  ASSERT_EQ(reply["elements"].size(), 1u);
  EXPECT_EQ(reply["elements"][0]["secure"], true);
  EXPECT_EQ(helper.request({{"cmd", "set_value"}, {"h", 0}, {"pid", 100}, {"text", "hunter2"}})["error"]["code"],
            "secure_field");
  // The last search found a single element, so handle 1 no longer stands for anything.
  EXPECT_EQ(helper.request({{"cmd", "act"}, {"h", 1}, {"pid", 100}, {"action", "press"}})["error"]["code"],
            "stale_element");
  EXPECT_EQ(helper.closeAndWait(), 0);
}

}  // namespace
}  // namespace handrel::testing
