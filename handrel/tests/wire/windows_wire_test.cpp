// Windows at the wire: the list with accessibility titles, the hit test,
// raise (which activates through the main loop) and move.

#include <gtest/gtest.h>

#include "wire_process.h"

namespace handrel::testing {
namespace {

// The window server's titles for 41 and 42 are empty, so "Doc One" and "Doc Two" in a reply can
// come only from the accessibility windows with the same numbers. Mail starts hidden while Notes
// is in front.
const Json kScene = Json::parse(R"({
  "displays": [{"id": 1, "box": [0, 0, 1440, 900], "main": true}],
  "apps": [
    {"pid": 100, "bundle_id": "com.example.notes", "name": "Notes", "ax": {"windows": [
      {"role": "AXWindow", "title": "Doc One", "frame": [0, 25, 800, 600], "window_number": 41},
      {"role": "AXWindow", "title": "Doc Two", "frame": [100, 100, 500, 400], "window_number": 42}]}},
    {"pid": 200, "bundle_id": "com.example.mail", "name": "Mail", "hidden": true, "ax": {"windows": [
      {"role": "AXWindow", "title": "Inbox", "frame": [50, 50, 700, 500], "window_number": 51}]}}],
  "front": 100,
  "windows": [
    {"id": 60, "pid": 0, "owner": "Window Server", "layer": 25, "box": [0, 0, 1440, 24]},
    {"id": 41, "pid": 100, "owner": "Notes", "title": "", "layer": 0, "box": [0, 25, 800, 600]},
    {"id": 42, "pid": 100, "owner": "Notes", "title": "", "layer": 0, "box": [100, 100, 500, 400]},
    {"id": 51, "pid": 200, "owner": "Mail", "title": "Inbox", "layer": 0, "alpha": 0.75, "box": [50, 50, 700, 500]}]
})");

TEST(WindowsWire, ListsHitTestsRaisesAndMoves) {
  WireProcess helper(kScene);
  // The helper must stay silent until it is asked something; a greeting line would shift every
  // later reply.
  EXPECT_EQ(helper.readLine(0.01), std::nullopt);
  helper.send({{"cmd", "windows"}, {"id", 1}});
  // Compares the raw line instead of parsed JSON, so the order of the keys and the form of the
  // numbers (1, not 1.0) are held fixed too.
  EXPECT_EQ(helper.readLine(),
            std::string(R"({"windows":[{"id":60,"pid":0,"owner":"Window Server","title":"","layer":25,"alpha":1,"box":[0,0,1440,24]},)"
            R"({"id":41,"pid":100,"owner":"Notes","title":"Doc One","layer":0,"alpha":1,"box":[0,25,800,600]},)"
            R"({"id":42,"pid":100,"owner":"Notes","title":"Doc Two","layer":0,"alpha":1,"box":[100,100,500,400]},)"
            R"({"id":51,"pid":200,"owner":"Mail","title":"Inbox","layer":0,"alpha":0.75,"box":[50,50,700,500]}],"id":1})"));
  // The point (200, 200) lies in windows 41, 42 and 51; with 41 excluded, the next one down is 42.
  EXPECT_EQ(helper.request({{"cmd", "window_at"}, {"x", 200}, {"y", 200}, {"exclude", {41}}})["window"]["id"], 42);
  EXPECT_EQ(helper.request({{"cmd", "window_at"}, {"x", 1000}, {"y", 800}, {"id", 2}}),
            Json::parse(R"({"window": null, "id": 2})"));
  // Mail has one window, so index 1 is refused before anything is activated. The next request
  // confirms it: no previous front application has been recorded yet.
  EXPECT_EQ(helper.request({{"cmd", "raise"}, {"pid", 200}, {"index", 1}})["ok"], false);
  EXPECT_EQ(helper.request({{"cmd", "previous_front"}})["pid"], 0);
  // The valid index activates Mail, which makes 200 the front application and 100 the previous
  // one.
  EXPECT_EQ(helper.request({{"cmd", "raise"}, {"pid", 200}, {"index", 0}})["ok"], true);
  EXPECT_EQ(helper.request({{"cmd", "front"}})["pid"], 200);
  EXPECT_EQ(helper.request({{"cmd", "previous_front"}})["pid"], 100);
  // Indexes start at 0, so 1 is "Doc Two", the last window of Notes, and 2 in the next request is
  // past the end.
  EXPECT_EQ(helper.request({{"cmd", "move"}, {"pid", 100}, {"index", 1}, {"x", 10}, {"y", 30}, {"w", 400}, {"h", 300}})["ok"], true);
  EXPECT_EQ(helper.request({{"cmd", "move"}, {"pid", 100}, {"index", 2}, {"x", 10}, {"y", 30}})["ok"], false);
  EXPECT_EQ(helper.closeAndWait(), 0);
}

}  // namespace
}  // namespace handrel::testing
