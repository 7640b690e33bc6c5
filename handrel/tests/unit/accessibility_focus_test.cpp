// Focus inspection and point inspection in-process.

#include <gtest/gtest.h>

#include "sim_harness.h"

namespace handrel {
namespace {

using testing::SimHarness;

// Checks the replies to `focus` and `ax_at` against a simulated desktop. editorScene builds the
// common scene as JSON, and a test that needs a variation edits its copy before constructing the
// SimHarness that answers its calls. The focus tests separate what is read from the focused
// element, what comes from the focused window and what a climb through the parents adds. The point
// tests follow the chain of elements up from a coordinate and check which menu it belongs to.
constexpr int32_t kEditor = 100;
constexpr int32_t kIdle = 300;

// An editor whose document window holds a save sheet with a focused name
// field, and a menu bar whose "View" menu is open.
Json editorScene(bool focusInSheet = true) {
  Json ax = Json::parse(R"({
    "windows": [{"id": "doc", "role": "AXWindow", "subrole": "AXStandardWindow", "title": "Notes.txt",
      "frame": [0, 25, 800, 600], "window_number": 41, "document": "file:///tmp/Notes.txt", "default_button": "ok",
      "children": [
        {"id": "text", "role": "AXTextArea", "value": "héllo 😀", "frame": [0, 60, 800, 560]},
        {"id": "ok", "role": "AXButton", "title": "OK", "frame": [700, 30, 60, 20]},
        {"id": "sheet", "role": "AXSheet", "frame": [200, 60, 400, 200], "default_button": "save", "children": [
          {"id": "name", "role": "AXTextField", "value": "Untitled", "frame": [220, 80, 300, 20]},
          {"id": "save", "role": "AXButton", "title": "Save", "frame": [500, 220, 80, 20]}]}]}],
    "focused_window": "doc",
    "focused_element": "name",
    "menu_bar": {"id": "bar", "role": "AXMenuBar", "frame": [0, 0, 1440, 25], "children": [
      {"role": "AXMenuBarItem", "title": "Apple", "frame": [0, 0, 30, 25]},
      {"role": "AXMenuBarItem", "title": "File", "frame": [30, 0, 40, 25]},
      {"role": "AXMenuBarItem", "title": "View", "frame": [70, 0, 40, 25], "selected": true, "children": [
        {"role": "AXMenu", "frame": [70, 25, 200, 60], "children": [
          {"role": "AXMenuItem", "title": "Zoom", "frame": [70, 25, 200, 20]}]}]}]}
  })");
  // The text area is a sibling of the sheet, so a climb from it goes past the sheet; `has_sheet`
  // must then come from the focused window.
  if (!focusInSheet) ax["focused_element"] = "text";
  // Idle has no `ax` entry, which gives the tests an application with nothing to read.
  return {{"apps", Json::array({{{"pid", kEditor}, {"name", "Editor"}, {"ax", ax}}, {{"pid", kIdle}, {"name", "Idle"}}})},
          {"front", kEditor}};
}

TEST(Focus, DescribesTheFocusedElementAndWindow) {
  SimHarness h(editorScene(false));
  // `value_len` counts UTF-16 units: "héllo " is 6 and the emoji a surrogate pair of 2, so 8 and
  // not 7. The sheet's default button precedes the window's own.
  Json expected = Json::parse(R"({"pid": 100, "element_pid": 100, "role": "AXTextArea", "title": "",
    "value_len": 8, "editable": true, "secure": false, "window": "Notes.txt", "window_id": 41,
    "document": "file:///tmp/Notes.txt", "default_buttons": ["Save", "OK"], "has_sheet": true, "id": 0})");
  EXPECT_EQ(h.call({{"cmd", "focus"}}), expected);
  // A pid of -1 acts like an absent one and selects the front application, here Editor.
  EXPECT_EQ(h.call({{"cmd", "focus"}, {"pid", -1}}), expected);
  EXPECT_EQ(h.call({{"cmd", "focus"}, {"pid", kEditor}}), expected);
}

TEST(Focus, FindsTheSheetByClimbingFromTheFocusedField) {
  SimHarness h(editorScene(true));
  Json reply = h.call({{"cmd", "focus"}, {"pid", kEditor}});
  EXPECT_EQ(reply["role"], "AXTextField");
  EXPECT_EQ(reply["has_sheet"], true);
  EXPECT_EQ(reply["default_buttons"], Json::parse(R"(["Save", "OK"])"));

  // Without the focused window, only the climb can tell.
  Json scene = editorScene(true);
  // No element has this id, so title and default buttons drop out of the reply, while the climb
  // from the name field still meets the sheet.
  scene["apps"][0]["ax"]["focused_window"] = "missing";
  SimHarness noWindow(scene);
  Json climbed = noWindow.call({{"cmd", "focus"}, {"pid", kEditor}});
  EXPECT_EQ(climbed["has_sheet"], true);
  EXPECT_FALSE(climbed.contains("window"));
  EXPECT_FALSE(climbed.contains("default_buttons"));
}

TEST(Focus, ClimbsAtMostFortyElements) {
  Json inner = {{"id", "deep"}, {"role", "AXTextField"}};
  // Wraps the field from the inside out. With the field as element 1, the groups are 2 to 41 and
  // the sheet is 42.
  for (int k = 0; k < 40; ++k) inner = {{"role", "AXGroup"}, {"children", Json::array({inner})}};
  Json ax = {{"windows", Json::array({{{"id", "w"}, {"role", "AXWindow"},
                                       {"children", Json::array({{{"role", "AXSheet"}, {"children", {inner}}}})}}})},
             {"focused_element", "deep"}};
  Json scene = {{"apps", Json::array({{{"pid", kEditor}, {"ax", ax}}})}};
  SimHarness h(scene);
  EXPECT_FALSE(h.call({{"cmd", "focus"}, {"pid", kEditor}}).contains("has_sheet"));  // sheet is the 42nd element
  // The sheet is a direct child of the window, so it is found from there however deep the focus
  // lies. The first scene holds its own copy of `ax` and is not affected.
  ax["focused_window"] = "w";
  SimHarness withWindow(Json{{"apps", Json::array({{{"pid", kEditor}, {"ax", ax}}})}});
  EXPECT_EQ(withWindow.call({{"cmd", "focus"}, {"pid", kEditor}})["has_sheet"], true);
}

TEST(Focus, ShrinksWithWhatCanBeRead) {
  SimHarness h(editorScene());
  // What cannot be read is left out of the reply, not sent as null or empty; without a front
  // application even `pid` goes.
  EXPECT_EQ(h.call({{"cmd", "focus"}, {"pid", kIdle}}), Json::parse(R"({"pid": 300, "id": 0})"));
  Json scene = editorScene();
  scene.erase("front");
  SimHarness noFront(scene);
  EXPECT_EQ(noFront.call({{"cmd", "focus"}}), Json::parse(R"({"id": 0})"));
  Json secure = editorScene();
  // children[2] is the sheet and its children[0] the name field, which has the focus by default.
  secure["apps"][0]["ax"]["windows"][0]["children"][2]["children"][0]["subrole"] = "AXSecureTextField";
  secure["apps"][0]["ax"]["windows"][0]["children"][2]["children"][0]["value"] = "••••";
  SimHarness password(secure);
  Json reply = password.call({{"cmd", "focus"}});
  EXPECT_EQ(reply["secure"], true);
  EXPECT_EQ(reply["value_len"], 4);
}

TEST(PointInspection, ReportsTheChainAndMenuIndex) {
  SimHarness h(editorScene());
  auto at = [&](double x, double y) { return h.call({{"cmd", "ax_at"}, {"x", x}, {"y", y}}); };
  auto roles = [](const Json& reply) {
    std::vector<std::string> out;
    for (const auto& entry : reply["chain"]) out.push_back(entry["role"]);
    return out;
  };
  // The point lies in the Save button, the sheet and the window at once; the chain starts at the
  // innermost.
  Json save = at(510, 225);
  EXPECT_EQ(save["pid"], kEditor);
  EXPECT_EQ(roles(save), (std::vector<std::string>{"AXButton", "AXSheet", "AXWindow", "AXApplication"}));
  EXPECT_EQ(save["chain"][0], Json::parse(R"({"role": "AXButton", "subrole": "", "title": "Save", "desc": ""})"));
  EXPECT_FALSE(save.contains("menu_index"));

  Json view = at(80, 10);
  EXPECT_EQ(roles(view), (std::vector<std::string>{"AXMenuBarItem", "AXMenuBar", "AXApplication"}));
  EXPECT_EQ(view["menu_index"], 2);

  // This point is inside the document window's frame too, yet the open menu wins. The chain ends
  // after four entries, before the application, and the index still comes from "View", third in
  // the chain.
  Json zoom = at(80, 30);
  EXPECT_EQ(roles(zoom), (std::vector<std::string>{"AXMenuItem", "AXMenu", "AXMenuBarItem", "AXMenuBar"}));
  EXPECT_EQ(zoom["menu_index"], 2);

  // Right of the last item, which ends at x = 110, the bar itself is hit and there is no item to
  // number.
  Json bar = at(1000, 10);
  EXPECT_EQ(roles(bar), (std::vector<std::string>{"AXMenuBar", "AXApplication"}));
  EXPECT_FALSE(bar.contains("menu_index"));

  EXPECT_EQ(at(5000, 5000), Json::parse(R"({"id": 0})"));
}

TEST(PointInspection, PassesSinglePrecisionCoordinates) {
  // 0.1 as a float is a little above 0.1; only then does it reach this element.
  Json ax = {{"windows", Json::array({{{"id", "w"}, {"role", "AXWindow"}, {"frame", {0.1000000001, 0, 10, 10}}}})}};
  SimHarness h(Json{{"apps", Json::array({{{"pid", kEditor}, {"ax", ax}}})}});
  // As a float, 0.1 becomes about 0.1000000015, past the left edge at 0.1000000001; as a double it
  // would fall just short and the reply would have no pid.
  EXPECT_EQ(h.call({{"cmd", "ax_at"}, {"x", 0.1}, {"y", 1}})["pid"], kEditor);
}

}  // namespace
}  // namespace handrel
