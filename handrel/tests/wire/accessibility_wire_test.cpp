// The accessibility commands at the wire, through a real handrel-sim: an
// observation followed by reads and presses, error replies byte for byte,
// text cut through a surrogate pair, and a slow application cut by the budget.

#include <gtest/gtest.h>

#include "wire_process.h"

namespace handrel::testing {
namespace {

// Each test starts its own helper process on this scene and talks to it in lines of JSON. An "ax"
// request observes an application and numbers its elements, and later requests such as "press" and
// "read_text" name elements by those numbers, so they depend on an earlier observation in the same
// process. Text positions and lengths count UTF-16 units: "Hi 😀 there" is 11 long because the
// emoji takes two. The second application answers slowly and exists for the time budget test.
const Json kScene = Json::parse(R"({
  "apps": [{"pid": 100, "name": "Mail", "ax": {
    "windows": [{"id": "compose", "role": "AXWindow", "subrole": "AXStandardWindow", "title": "New Message",
      "frame": [100, 100, 600, 400], "window_number": 12, "children": [
        {"id": "subject", "role": "AXTextField", "title": "Subject", "value": "Hi 😀 there",
         "frame": [110, 140, 400, 22], "settable": ["AXValue"], "focused": true},
        {"id": "attach", "role": "AXCheckBox", "title": "Attach", "value": 0, "frame": [110, 170, 80, 20],
         "actions": ["AXPress"]},
        {"id": "send", "role": "AXButton", "title": "Send", "frame": [600, 110, 60, 22], "actions": ["AXPress"]}]}],
    "focused_window": "compose",
    "menu_bar": {"role": "AXMenuBar", "frame": [0, 0, 1440, 24], "children": [
      {"role": "AXMenuBarItem", "title": "Mail", "frame": [10, 0, 40, 24], "actions": ["AXPress"], "children": [
        {"role": "AXMenu", "frame": [10, 24, 200, 40], "children": [
          {"role": "AXMenuItem", "title": "Settings…", "frame": [10, 24, 200, 20]}]}]}]}}},
   {"pid": 200, "name": "Slow", "ax": {"delay_ms": 400, "focused_window": "w", "windows": [
     {"id": "w", "role": "AXWindow", "title": "Busy", "frame": [0, 0, 100, 100], "children": [
       {"role": "AXButton", "title": "1", "frame": [0, 0, 5, 5]}, {"role": "AXButton", "title": "2", "frame": [0, 0, 5, 5]},
       {"role": "AXButton", "title": "3", "frame": [0, 0, 5, 5]}, {"role": "AXButton", "title": "4", "frame": [0, 0, 5, 5]},
       {"role": "AXButton", "title": "5", "frame": [0, 0, 5, 5]}, {"role": "AXButton", "title": "6", "frame": [0, 0, 5, 5]}]}]}}],
  "front": 100
})");

// The observation numbers the window 0, its children 1 to 3 and the "Mail" menu title 4. The menu
// bar itself gets no number, and the closed menu's contents are left out.
TEST(AccessibilityWire, ObservesReadsAndPresses) {
  WireProcess helper(kScene);
  Json tree = helper.request({{"cmd", "ax"}, {"pid", 100}, {"id", 1}});
  ASSERT_EQ(tree["elements"].size(), 5u) << tree;
  EXPECT_EQ(tree["elements"][1], Json::parse(R"({"i": 1, "role": "AXTextField", "subrole": "", "title": "Subject",
    "desc": "", "box": [110, 140, 400, 22], "value": "Hi 😀 there", "value_len": 11, "value_start": 0, "focused": true})"));
  EXPECT_EQ(tree["elements"][4]["menu_index"], 0);
  EXPECT_EQ(tree["id"], 1);

  // Units 3 and 4 are the two halves of the emoji, so this range returns it whole.
  EXPECT_EQ(helper.request({{"cmd", "read_text"}, {"index", 1}, {"start", 3}, {"length", 2}}),
            Json::parse(R"({"text": "😀", "start": 3, "value_len": 11, "id": 0})"));
  EXPECT_EQ(helper.request({{"cmd", "press"}, {"index", 2}, {"pid", 100}}),
            Json::parse(R"({"ok": true, "actions": ["AXPress"], "id": 0})"));
  // The number 0 of the check box is reported as the string "1" after the press. A new observation
  // is needed to see the change, and it renumbers the elements for the presses that follow.
  EXPECT_EQ(helper.request({{"cmd", "ax"}, {"pid", 100}})["elements"][2]["value"], "1");  // the box toggled

  helper.request({{"cmd", "press"}, {"index", 4}, {"pid", 100}});  // opens the Mail menu
  Json open = helper.request({{"cmd", "ax"}, {"pid", 100}});
  // The open menu adds one element, its item; the menu that holds the item is not listed.
  ASSERT_EQ(open["elements"].size(), 6u);
  EXPECT_EQ(open["elements"][5]["title"], "Settings…");
}

// A limit of 4 units keeps "Hi " and only the first half of the emoji. The half is written as an
// escape, which keeps the line plain JSON text, while "value_len" still reports the full 11.
TEST(AccessibilityWire, CutsValuesThroughSurrogatePairsIntoValidJson) {
  WireProcess helper(kScene);
  helper.send({{"cmd", "ax"}, {"pid", 100}, {"max_value", 4}});
  auto line = helper.readLine();
  ASSERT_TRUE(line);
  EXPECT_NE(line->find(R"("value":"Hi \ud83d","value_len":11,"value_start":0,"truncated":true)"), std::string::npos)
      << *line;
  // The host's parser takes a lone surrogate escape; ours refuses it, so check the rest of the line without it.
  std::string rest = *line;
  // Six characters is the length of the escape. A plain letter takes its place so that the parser
  // can judge everything else.
  rest.replace(rest.find(R"(\ud83d)"), 6, "X");
  // With exceptions turned off, a parse error yields a discarded value, which the check can report
  // together with the line.
  EXPECT_FALSE(Json::parse(rest, nullptr, false).is_discarded()) << rest;
  // Starting at 4 lands on the second half of the emoji: that half, the space and "t" make up the
  // three units.
  helper.send({{"cmd", "read_text"}, {"index", 1}, {"start", 4}, {"length", 3}});
  EXPECT_EQ(helper.readLine(), R"({"text":"\ude00 t","start":4,"value_len":11,"id":0})");
}

// The first three requests come before any observation or search, so every number they name is out
// of date. Raw lines are compared because the key order and the message text are part of what the
// host receives.
TEST(AccessibilityWire, AnswersErrorsWithTheirExactTexts) {
  WireProcess helper(kScene);
  helper.send({{"cmd", "press"}, {"index", 0}, {"pid", 100}, {"id", 1}});
  EXPECT_EQ(helper.readLine(),
            R"({"error":{"code":"stale_element","message":"요소 번호가 지난 관찰의 것이다. 다시 관찰한다"},"id":1})");
  // "h" numbers belong to searches and "index" numbers to observations; each kind has its own
  // message telling the caller which step to repeat.
  helper.send({{"cmd", "act"}, {"h", 0}, {"pid", 100}, {"action", "press"}, {"id", 2}});
  EXPECT_EQ(helper.readLine(),
            R"({"error":{"code":"stale_element","message":"찾은 요소 번호가 지났다. 다시 찾는다"},"id":2})");
  helper.send({{"cmd", "set_value"}, {"h", 0}, {"pid", 100}, {"text", "x"}, {"id", 3}});
  EXPECT_EQ(helper.readLine(),
            R"({"error":{"code":"stale_element","message":"찾은 요소 번호가 지났다. 다시 찾는다"},"id":3})");
  // Makes number 3 valid, so the next refusal can only come from the wrong pid.
  helper.request({{"cmd", "ax"}, {"pid", 100}});
  helper.send({{"cmd", "press"}, {"index", 3}, {"pid", 200}, {"id", 4}});
  EXPECT_EQ(helper.readLine(), R"({"error":{"code":"not_allowed","message":"요소가 대상 앱 것이 아니다"},"id":4})");
  // The pid does not fit in 32 bits and is refused as input, before any question of whether such
  // an application exists.
  helper.send({{"cmd", "ax"}, {"pid", 1e12}, {"id", 5}});
  // If no line came, the null value makes the code comparison fail instead of stopping the test
  // with a parse exception.
  auto refused = Json::parse(helper.readLine().value_or("null"));
  EXPECT_EQ(refused["error"]["code"], "invalid_input");
  EXPECT_EQ(helper.closeAndWait(), 0);
}

// The window and its six buttons would make seven elements. The budget runs out part way, and the
// reply carries what was gathered so far with "cut" set, not an error.
TEST(AccessibilityWire, BudgetStopsASlowApplication) {
  WireProcess helper(kScene);
  Json reply = helper.request({{"cmd", "ax"}, {"pid", 200}});
  EXPECT_EQ(reply["cut"], true);
  EXPECT_GE(reply["ms"].get<int64_t>(), 3000);  // virtual time: the test itself takes no time
  EXPECT_LT(reply["elements"].size(), 7u);
  EXPECT_GT(reply["elements"].size(), 0u);
}

// "focus" needs no pid: it follows the front application to its focused element.
TEST(AccessibilityWire, InspectsFocusAndPoints) {
  WireProcess helper(kScene);
  EXPECT_EQ(helper.request({{"cmd", "focus"}}),
            Json::parse(R"({"pid": 100, "element_pid": 100, "role": "AXTextField", "title": "Subject",
              "value_len": 11, "editable": true, "secure": false, "window": "New Message", "window_id": 12,
              "document": "", "default_buttons": [], "has_sheet": false, "id": 0})"));
  // (620, 115) lies inside the "Send" button, and the chain starts with that innermost element. A
  // point over nothing gives a reply with only the id, not an error.
  Json at = helper.request({{"cmd", "ax_at"}, {"x", 620}, {"y", 115}});
  EXPECT_EQ(at["pid"], 100);
  EXPECT_EQ(at["chain"][0]["title"], "Send");
  EXPECT_EQ(helper.request({{"cmd", "ax_at"}, {"x", -10}, {"y", -10}}), Json::parse(R"({"id": 0})"));
}

}  // namespace
}  // namespace handrel::testing
