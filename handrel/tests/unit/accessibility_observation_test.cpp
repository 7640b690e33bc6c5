// Tree observation in-process: roots, records, visibility, menus, the three
// bounds, the numbering of `snapshot` and what each visited element costs.

#include <gtest/gtest.h>

#include "sim_harness.h"

namespace handrel {
namespace {

using testing::SimHarness;

// Checks what the `ax` command reports of an application's element tree and what it costs to read.
// Each test describes a tree as JSON, wraps it with sceneOf and sends commands through a
// SimHarness. A reply lists records in visiting order, and their numbers are positions in the
// stored snapshot, which later commands such as `press` and `read_text` use as indexes. Calls that
// depend on an index therefore have to follow the `ax` call that stored it. The last tests count
// accessibility calls and slow the application down to pin the limits on depth, cost per element
// and time.
constexpr int32_t kPid = 100;

Json app(Json ax, int32_t pid = kPid) { return {{"pid", pid}, {"name", "Editor"}, {"ax", std::move(ax)}}; }
// Makes the application the front one, though the tests here always name a pid in their requests.
Json sceneOf(Json ax) { return {{"apps", Json::array({app(std::move(ax))})}, {"front", kPid}}; }

// A document window with a tool bar, a scrolled list, a second document
// window, a dialog and a menu bar whose "Edit" menu is closed.
const char* kEditorAx = R"({
  "windows": [
    {"id": "doc", "role": "AXWindow", "subrole": "AXStandardWindow", "title": "Doc", "frame": [0, 25, 800, 600],
     "window_number": 41, "children": [
      {"role": "AXGroup", "frame": [0, 25, 800, 40], "children": [
        {"id": "save", "role": "AXButton", "title": "Save", "frame": [10, 30, 60, 20], "actions": ["AXPress"]},
        {"id": "blank", "role": "AXButton", "frame": [80, 30, 20, 20]},
        {"role": "AXStaticText", "value": "", "frame": [100, 30, 20, 20]},
        {"role": "AXStaticText", "placeholder": "Search", "frame": [120, 30, 20, 20]},
        {"role": "AXCheckBox", "title": "Bold", "enabled": false, "value": 1, "frame": [140, 30, 20, 20]},
        {"role": "AXCheckBox", "title": "Italic", "value": 0, "frame": [160, 30, 20, 20]},
        {"role": "AXButton", "title": "Thin", "frame": [180, 30, 0, 20], "children": [
          {"role": "AXStaticText", "value": "inside", "frame": [180, 30, 10, 20]}]}]},
      {"role": "AXScrollArea", "frame": [0, 100, 400, 100], "children": [
        {"role": "AXList", "frame": [0, 0, 400, 1000], "visible_rows": ["r1", "r2", "r3"], "children": [
          {"id": "r0", "role": "AXRow", "desc": "never listed", "frame": [0, 0, 400, 50]},
          {"id": "r1", "role": "AXRow", "desc": "one", "frame": [0, 100, 400, 50], "focused": true},
          {"id": "r2", "role": "AXRow", "desc": "two", "frame": [0, 175, 400, 50], "selected": true},
          {"id": "r3", "role": "AXRow", "desc": "three", "frame": [0, 300, 400, 50]}]}]}]},
    {"id": "other", "role": "AXWindow", "subrole": "AXStandardWindow", "title": "Other", "frame": [50, 50, 300, 300]},
    {"id": "find", "role": "AXWindow", "subrole": "AXDialog", "title": "Find", "frame": [200, 200, 300, 100],
     "children": [{"role": "AXTextField", "placeholder": "Find what", "frame": [210, 230, 200, 20]}]}],
  "focused_window": "doc",
  "menu_bar": {"role": "AXMenuBar", "frame": [0, 0, 1440, 25], "children": [
    {"role": "AXMenuBarItem", "title": "Apple", "frame": [0, 0, 30, 25]},
    {"id": "edit", "role": "AXMenuBarItem", "title": "Edit", "frame": [30, 0, 40, 25], "actions": ["AXPress"],
     "selected": false, "children": [
      {"role": "AXMenu", "frame": [30, 25, 200, 40], "children": [
        {"role": "AXMenuItem", "title": "Copy", "frame": [30, 25, 200, 20]},
        {"role": "AXMenuItem", "title": "Paste", "frame": [30, 45, 200, 20], "mark": "✓"}]}]}]}
})";

// Gives each record as "role:text", where text is title, description and value run together, so a
// ticked "Bold" box reads "AXCheckBox:Bold1". The placeholder stands in only when all three are
// empty. The three must be present as strings, or get throws.
std::vector<std::string> labels(const Json& reply) {
  std::vector<std::string> out;
  for (const auto& r : reply["elements"]) {
    std::string text = r["title"].get<std::string>() + r["desc"].get<std::string>() + r["value"].get<std::string>();
    if (text.empty() && r.contains("placeholder")) text = r["placeholder"];
    out.push_back(r["role"].get<std::string>() + ":" + text);
  }
  return out;
}

TEST(Observation, ReportsFocusedWindowDialogAndMenuBarInOrder) {
  SimHarness h(sceneOf(Json::parse(kEditorAx)));
  Json reply = h.call({{"cmd", "ax"}, {"pid", kPid}});
  // Groups, the scroll area and the list earn no record but are descended into. The nameless
  // button stays while the empty static text goes. "Thin" has zero width, yet its child is still
  // reported. Row r0 is absent from `visible_rows`, r3 starts at y = 300 below the scroll area's
  // end at 200, "Other" is a second standard window, and the Edit menu is closed.
  EXPECT_EQ(labels(reply), (std::vector<std::string>{
                               "AXWindow:Doc", "AXButton:Save", "AXButton:", "AXStaticText:Search", "AXCheckBox:Bold1",
                               "AXCheckBox:Italic0", "AXStaticText:inside", "AXRow:one", "AXRow:two", "AXWindow:Find",
                               "AXTextField:Find what", "AXMenuBarItem:Apple", "AXMenuBarItem:Edit"}));
  EXPECT_EQ(reply["cut"], false);
  const Json& e = reply["elements"];
  for (size_t k = 0; k < e.size(); ++k) EXPECT_EQ(e[k]["i"], k);
  // Comparing the whole record also proves that flags such as `disabled`, `focused` and `selected`
  // are left out when they do not apply.
  EXPECT_EQ(e[1], Json::parse(R"({"i": 1, "role": "AXButton", "subrole": "", "title": "Save", "desc": "",
                                  "box": [10, 30, 60, 20], "value": ""})"));
  EXPECT_EQ(e[4]["disabled"], true);
  EXPECT_EQ(e[4]["value"], "1");
  EXPECT_FALSE(e[5].contains("disabled"));
  EXPECT_EQ(e[7]["focused"], true);
  EXPECT_EQ(e[7]["box"], Json::parse("[0, 100, 400, 50]"));
  EXPECT_EQ(e[8]["selected"], true);
  // The row spans y 175 to 225 and the scroll area ends at 200, which leaves a height of 25.
  EXPECT_EQ(e[8]["box"], Json::parse("[0, 175, 400, 25]"));  // cut by the scroll area's edge
  EXPECT_EQ(e[11]["menu_index"], 0);
  EXPECT_EQ(e[12]["menu_index"], 1);
  EXPECT_EQ(h.state().snapshot.size(), e.size());
}

TEST(Observation, OpensMenusOnlyWhileSelected) {
  SimHarness h(sceneOf(Json::parse(kEditorAx)));
  Json first = h.call({{"cmd", "ax"}, {"pid", kPid}});
  ASSERT_EQ(first["elements"][12]["title"], "Edit");
  // Index 12 is the Edit item in the snapshot the call above stored. The press selects it, and
  // that is what lets the next observation enter its menu.
  EXPECT_EQ(h.call({{"cmd", "press"}, {"index", 12}, {"pid", kPid}}),
            Json::parse(R"({"ok": true, "actions": ["AXPress"], "id": 0})"));
  Json open = h.call({{"cmd", "ax"}, {"pid", kPid}});
  auto l = labels(open);
  // The 13 earlier records plus Copy and Paste. It is an ASSERT because the lines below index up
  // to 13.
  ASSERT_EQ(l.size(), 15u);
  EXPECT_EQ(l[13], "AXMenuItem:Copy");
  EXPECT_EQ(open["elements"][12]["selected"], true);
  EXPECT_FALSE(open["elements"][13].contains("menu_index"));
}

TEST(Observation, ChoosesThePrimaryWindow) {
  // An empty `focused` or `main` leaves that key out of the scene. The focused window goes before
  // the main one, and with neither the first window is taken. D has no standard subrole, so it is
  // reported beside a standard primary window; when D itself is primary it appears once and A and
  // B are dropped.
  struct Case {
    const char* focused;
    const char* main;
    std::vector<std::string> titles;
  } cases[] = {
      {"b", "a", {"B", "D"}},
      {"", "a", {"A", "D"}},
      {"", "", {"A", "D"}},
      {"d", "", {"D"}},
  };
  for (const auto& c : cases) {
    Json ax = Json::parse(R"({"windows": [
      {"id": "a", "role": "AXWindow", "subrole": "AXStandardWindow", "title": "A", "frame": [0, 0, 10, 10]},
      {"id": "b", "role": "AXWindow", "subrole": "AXStandardWindow", "title": "B", "frame": [0, 0, 10, 10]},
      {"id": "d", "role": "AXWindow", "title": "D", "frame": [0, 0, 10, 10]}]})");
    if (*c.focused) ax["focused_window"] = c.focused;
    if (*c.main) ax["main_window"] = c.main;
    SimHarness h(sceneOf(ax));
    std::vector<std::string> titles;
    Json reply = h.call({{"cmd", "ax"}, {"pid", kPid}});
    for (const auto& r : reply["elements"]) titles.push_back(r["title"]);
    EXPECT_EQ(titles, c.titles) << c.focused << "/" << c.main;
  }
}

TEST(Observation, StopsAtTheRecordLimitAndKeepsOrReplacesTheSnapshot) {
  SimHarness h(sceneOf(Json::parse(kEditorAx)));
  // Reaching the limit sets `cut`, and the shortened list still becomes the snapshot.
  Json one = h.call({{"cmd", "ax"}, {"pid", kPid}, {"max", 1}});
  EXPECT_EQ(one["elements"].size(), 1u);
  EXPECT_EQ(one["cut"], true);
  ASSERT_EQ(h.state().snapshot.size(), 1u);

  // With `store` false the reply holds all 13 records but the snapshot keeps its single entry, so
  // index 1 is stale afterwards although this reply contained it.
  Json unstored = h.call({{"cmd", "ax"}, {"pid", kPid}, {"store", false}});
  EXPECT_EQ(unstored["elements"].size(), 13u);
  EXPECT_EQ(h.state().snapshot.size(), 1u);
  EXPECT_EQ(h.call({{"cmd", "read_text"}, {"index", 1}})["error"]["code"], "stale_element");

  // An unknown process gives an empty reply, not an error, and still replaces the snapshot, which
  // discards the old indexes. Nothing was left unread, so `cut` is false even with a limit of 0.
  Json none = h.call({{"cmd", "ax"}, {"pid", 999}, {"max", 0}});
  EXPECT_EQ(none, Json::parse(R"({"elements": [], "cut": false, "ms": 0, "id": 0})"));
  EXPECT_TRUE(h.state().snapshot.empty());
}

TEST(Observation, NeverReadsBelowDepthForty) {
  // A window holding groups nested 45 deep, each with a button.
  Json deepest = Json::object();
  // Builds from the innermost group outwards. The window is depth 0 and the group at depth d holds
  // button b(d+1), placed before the next group, so buttons are read in increasing order.
  for (int depth = 45; depth >= 1; --depth) {
    Json group = {{"role", "AXGroup"},
                  {"children", Json::array({{{"role", "AXButton"},
                                             {"title", "b" + std::to_string(depth + 1)},
                                             {"frame", {0, 0, 5, 5}}}})}};
    if (!deepest.empty()) group["children"].push_back(deepest);
    deepest = group;
  }
  Json ax = {{"windows", Json::array({{{"id", "w"}, {"role", "AXWindow"}, {"children", Json::array({deepest})}}})},
             {"focused_window", "w"}};
  SimHarness h(sceneOf(ax));
  Json reply = h.call({{"cmd", "ax"}, {"pid", kPid}});
  // The depth bound, unlike the record and time bounds, leaves `cut` false.
  EXPECT_EQ(reply["cut"], false);
  ASSERT_FALSE(reply["elements"].empty());
  EXPECT_EQ(reply["elements"].back()["title"], "b40");  // the button at depth 40 is the last one read
  // Roles read: the window and groups at depths 1..40, buttons at depths 2..40.
  EXPECT_EQ(h.desktop().accessibility.calls("copy:AXRole"), 41u + 39u);
}

TEST(Observation, ElementsThatCannotEarnARecordCostOnlyRoleFrameAndChildren) {
  // The calls an observation makes of a window holding a scroll area with n copies of an element.
  auto callsWith = [](int n, const Json& element) {
    Json kids = Json::array();
    for (int k = 0; k < n; ++k) kids.push_back(element);
    Json ax = {{"windows", Json::parse(R"([{"id": "w", "role": "AXWindow", "title": "W", "frame": [0, 0, 100, 100],
                                           "children": [{"role": "AXScrollArea", "frame": [0, 0, 100, 100]}]}])")},
               {"focused_window", "w"}};
    ax["windows"][0]["children"][0]["children"] = kids;
    SimHarness h(sceneOf(ax));
    h.call({{"cmd", "ax"}, {"pid", kPid}});
    return h.desktop().accessibility.allCalls();
  };
  // No title, value or other attribute is listed, because an element ruled out by role or frame
  // must not be asked for them. Children are still requested, since a descendant may earn a record
  // of its own.
  const std::map<std::string, uint64_t> framed = {{"copy:AXRole", 1},
                                                  {"copy:AXPosition", 1},
                                                  {"copy:AXSize", 1},
                                                  {"copy:AXVisibleChildren", 1},
                                                  {"copy:AXChildren", 1}};
  // When the position cannot be read the size is not requested, which saves one call per element.
  std::map<std::string, uint64_t> frameless = framed;
  frameless.erase("copy:AXSize");
  const std::pair<const char*, const std::map<std::string, uint64_t>*> cases[] = {
      {R"({"role": "AXGroup", "frame": [0, 0, 10, 10]})", &framed},                    // role that earns nothing
      {R"({"role": "AXButton", "title": "hidden", "frame": [0, 500, 10, 10]})", &framed},  // scrolled out of view
      {R"({"role": "AXButton", "title": "thin", "frame": [0, 0, 0, 10]})", &framed},       // zero width
      {R"({"role": "AXButton", "title": "nowhere"})", &frameless},                        // no frame
  };
  for (const auto& [element, perElement] : cases) {
    auto one = callsWith(1, Json::parse(element));
    auto eleven = callsWith(11, Json::parse(element));
    for (const auto& [key, n] : eleven) {
      uint64_t extra = n - (one.count(key) ? one[key] : 0);
      // A key outside the expected set must not grow at all, so an additional attribute read for
      // each element fails here by name.
      EXPECT_EQ(extra, perElement->count(key) ? perElement->at(key) * 10 : 0) << element << " " << key;
    }
  }
}

TEST(Observation, ABudgetStopsASlowApplication) {
  Json kids = Json::array();
  // All 50 buttons would earn records and stay far below any record limit seen here, so only time
  // can cut this observation.
  for (int k = 0; k < 50; ++k) kids.push_back({{"role", "AXButton"}, {"title", "b"}, {"frame", {0, 0, 5, 5}}});
  Json ax = {{"windows", Json::array({{{"id", "w"}, {"role", "AXWindow"}, {"children", kids}}})},
             {"focused_window", "w"},
             {"delay_ms", 100}};
  SimHarness h(sceneOf(ax));
  Json reply = h.call({{"cmd", "ax"}, {"pid", kPid}});
  EXPECT_EQ(reply["cut"], true);
  // The budget is 3000 ms. The upper bound leaves room to finish the element in progress, as the
  // time is checked between elements and not between calls.
  EXPECT_GT(reply["ms"].get<int64_t>(), 3000);
  EXPECT_LT(reply["ms"].get<int64_t>(), 4500);  // stopped at the first element after the budget
  EXPECT_LT(reply["elements"].size(), 50u);
  // The time-out for messages to the application is one second after the observation, so a single
  // unanswered call cannot hold it for long.
  EXPECT_EQ(h.desktop().accessibility.messagingTimeout(h.desktop().accessibility.applicationElement(kPid)), 1.0f);
}

}  // namespace
}  // namespace handrel
