// Element search in-process: roots, ownership, labels, the menu pass, the
// record, the limits, and the `found` list it leaves.

#include <gtest/gtest.h>

#include "sim_harness.h"

namespace handrel {
namespace {

using testing::SimHarness;

// The shared scene for most tests here. Several elements contain "save" in different attributes
// and letter cases, and the menu holds one more. Window "legacy" has no window number, and its
// counterpart 44 in the window list is off by one in each coordinate. Process 200 owns a window of
// its own for the ownership checks. Tests that need more change the returned copy.
Json baseScene() {
  Json scene = Json::parse(R"({
    "displays": [{"id": 1, "box": [0, 0, 1440, 900], "main": true}],
    "apps": [
      {"pid": 100, "name": "Notes", "ax": {
        "windows": [
          {"id": "doc", "role": "AXWindow", "title": "Document", "frame": [0, 25, 800, 600], "window_number": 41,
           "children": [
             {"id": "toolbar", "role": "AXGroup", "frame": [0, 25, 800, 30], "children": [
               {"id": "save", "role": "AXButton", "title": "Save", "frame": [700, 30, 80, 20], "actions": ["AXPress"],
                "identifier": "save-button", "role_description": "button", "desc": "Saves the note"},
               {"id": "saveas", "role": "AXButton", "title": "Save As…", "frame": [600, 30, 80, 20]},
               {"id": "lower", "role": "AXButton", "title": "save", "frame": [500, 30, 80, -20], "enabled": false}]},
             {"id": "search", "role": "AXTextField", "placeholder": "Saved searches", "frame": [10, 60, 200, 20], "value": "abc"},
             {"id": "email_label", "role": "AXStaticText", "value": "Email", "frame": [10, 90, 50, 20]},
             {"id": "email", "role": "AXTextField", "title_element": "email_label", "frame": [70, 90, 200, 20]},
             {"id": "pw", "role": "AXTextField", "subrole": "AXSecureTextField", "value": "secret", "frame": [10, 120, 100, 20]},
             {"id": "agree", "role": "AXCheckBox", "title": "Agree", "value": 1, "frame": [0, 0, 0, 0], "actions": ["AXPress"]},
             {"id": "note", "role": "AXStaticText", "value": "SAVE mode is on"}]},
          {"id": "legacy", "role": "AXWindow", "title": "Legacy", "frame": [900, 100, 300, 200], "children": [
             {"role": "AXButton", "title": "Save legacy", "frame": [910, 110, 50, 20]}]}],
        "menu_bar": {"role": "AXMenuBar", "frame": [0, 0, 1440, 25], "children": [
          {"role": "AXMenuBarItem", "title": "File", "frame": [10, 0, 40, 25], "children": [
            {"role": "AXMenu", "frame": [10, 25, 200, 60], "children": [
              {"role": "AXMenuItem", "title": "Save", "frame": [10, 25, 200, 20], "mark": "✓"}]}]}]}}},
      {"pid": 200, "name": "Other", "ax": {"windows": [
        {"id": "other", "role": "AXWindow", "frame": [0, 0, 100, 100], "window_number": 51,
         "children": [{"role": "AXButton", "title": "Save"}]}]}}
    ],
    "windows": [
      {"id": 41, "pid": 100, "box": [0, 25, 800, 600]},
      {"id": 44, "pid": 100, "box": [901, 99, 301, 199]},
      {"id": 51, "pid": 200, "box": [0, 0, 100, 100]}
    ]
  })");
  return scene;
}

// The request is taken by value, so adding the command leaves the caller's copy alone. A search
// that succeeds also replaces the harness's found list, which later calls refer to by number.
Json find(SimHarness& harness, Json request) {
  request["cmd"] = "find";
  return harness.call(request);
}

// Joins title and value for each record. The value is dumped as JSON, so strings keep their
// quotes: an empty one reads Save|"". Records must hold a value, which those of secure fields do
// not.
std::vector<std::string> titles(const Json& reply) {
  std::vector<std::string> out;
  for (const auto& r : reply["elements"]) out.push_back(r["title"].get<std::string>() + "|" + r["value"].dump());
  return out;
}

TEST(Search, RefusesBadRootsAndKeepsFound) {
  SimHarness harness(baseScene());
  // Fills found with three elements, numbered 0 to 2, for the within cases below.
  ASSERT_EQ(find(harness, {{"pid", 100}, {"hwnd", 41}, {"roles", {"AXButton"}}})["total"], 3);
  // A copy, so that later changes to the state would show up in the comparison.
  auto before = harness.state().found;
  // The rows also fix which check comes first. A numeric within is looked at before hwnd, so -1
  // fails although window 41 is valid. A within given as text is passed over, and hwnd decides. An
  // hwnd of 0 or one given as text counts as absent. An element in range that belongs to another
  // process is not_allowed, while a window of another process is reported as gone.
  struct Case {
    Json request;
    const char* code;
    const char* message;
  } cases[] = {
      {Json::object(), "invalid_input", "hwnd나 within이 필요하다"},
      {{{"pid", 100}}, "invalid_input", "hwnd나 within이 필요하다"},
      {{{"pid", 100}, {"hwnd", 0}}, "invalid_input", "hwnd나 within이 필요하다"},
      {{{"pid", 100}, {"hwnd", "41"}}, "invalid_input", "hwnd나 within이 필요하다"},
      {{{"pid", 100}, {"hwnd", 99}}, "stale_element", "창이 사라졌다"},
      {{{"hwnd", 41}}, "stale_element", "창이 사라졌다"},
      {{{"pid", 200}, {"hwnd", 41}}, "stale_element", "창이 사라졌다"},
      {{{"pid", 100}, {"within", 3}}, "stale_element", "찾은 요소 번호가 지났다. 다시 찾는다"},
      {{{"pid", 100}, {"within", -1}, {"hwnd", 41}}, "stale_element", "찾은 요소 번호가 지났다. 다시 찾는다"},
      {{{"pid", 200}, {"within", 0}}, "not_allowed", "요소가 대상 앱 것이 아니다"},
      {{{"within", 0}}, "not_allowed", "요소가 대상 앱 것이 아니다"},
      {{{"pid", 200}, {"hwnd", 41.5}, {"within", "0"}}, "stale_element", "창이 사라졌다"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request.dump());
    // The whole error object is compared, including the message shown to the user.
    EXPECT_EQ(find(harness, c.request)["error"], (Json{{"code", c.code}, {"message", c.message}}));
    // A refused search must leave found as it was, otherwise numbers the caller still holds would
    // point to other elements.
    EXPECT_EQ(harness.state().found, before);
  }
}

TEST(Search, MatchesLabelsByNameRoleAndIdentifier) {
  SimHarness harness(baseScene());
  // Without exact, a name matches as a substring in any case, in the title, value, placeholder,
  // description or the text of a linked label; that is how "email" finds the untitled field. With
  // exact, the whole label and its case must agree, and 1 counts as true. An automation id is
  // compared exactly and makes the name irrelevant. Menu items turn up only when a menu role is
  // requested, and the menu bar itself is not a match.
  struct Case {
    Json request;
    std::vector<std::string> found;
  } cases[] = {
      {{{"name", "save"}},
       {"Save|\"\"", "Save As…|\"\"", "save|\"\"", "|\"abc\"", "|\"SAVE mode is on\""}},
      {{{"name", "save"}, {"exact", true}}, {"save|\"\""}},
      {{{"name", "Save"}, {"exact", 1}}, {"Save|\"\""}},
      {{{"name", "save"}, {"roles", {"AXButton", "AXCheckBox"}}}, {"Save|\"\"", "Save As…|\"\"", "save|\"\""}},
      {{{"name", "save"}, {"roles", {"AXButton", 5}}},  // not all strings: any role
       {"Save|\"\"", "Save As…|\"\"", "save|\"\"", "|\"abc\"", "|\"SAVE mode is on\""}},
      {{{"name", "email"}}, {"|\"Email\"", "|\"\""}},
      {{{"name", "SAVES THE"}}, {"Save|\"\""}},
      {{{"automation_id", "save-button"}, {"name", "nothing like it"}}, {"Save|\"\""}},
      {{{"automation_id", "Save-button"}}, {}},
      {{{"roles", {"AXMenuItem"}}}, {"Save|\"\""}},
      {{{"roles", {"AXMenuBarItem", "AXButton"}}, {"name", "file"}}, {"File|\"\""}},
      {{{"roles", {"AXMenuBar"}}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request.dump());
    Json request = c.request;
    // Added to each row here, so the table shows just the filters.
    request["pid"] = 100;
    request["hwnd"] = 41;
    Json reply = find(harness, request);
    EXPECT_EQ(titles(reply), c.found);
    EXPECT_EQ(reply["total"], c.found.size());
    // With no max in the request, each match is recorded, so found and the total agree.
    EXPECT_EQ(harness.state().found.size(), c.found.size());
  }
}

TEST(Search, RecordsDescribeEachMatch) {
  SimHarness harness(baseScene());
  // The letter "a" is in six labels: three buttons, the placeholder "Saved searches", the linked
  // label "Email" and "Agree". The password field has no such label and stays out.
  Json reply = find(harness, {{"pid", 100}, {"hwnd", 41}, {"roles", {"AXButton", "AXTextField", "AXCheckBox"}},
                              {"name", "a"}});
  // The numbers in h run from 0 in the order found and are what later requests pass back. Button
  // "save" was given a height of -20 and is reported with 20 but as offscreen. The checkbox has an
  // empty frame, so it is offscreen too; its numeric value becomes the text "1", with checked
  // beside it.
  EXPECT_EQ(reply, Json::parse(R"({"elements": [
    {"h": 0, "role": "AXButton", "subrole": "", "control": "button", "title": "Save", "desc": "Saves the note",
     "automation_id": "save-button", "pid": 100, "disabled": false, "offscreen": false, "secure": false,
     "box": [700.0, 30.0, 80.0, 20.0], "value": ""},
    {"h": 1, "role": "AXButton", "subrole": "", "control": "", "title": "Save As…", "desc": "",
     "automation_id": "", "pid": 100, "disabled": false, "offscreen": false, "secure": false,
     "box": [600.0, 30.0, 80.0, 20.0], "value": ""},
    {"h": 2, "role": "AXButton", "subrole": "", "control": "", "title": "save", "desc": "",
     "automation_id": "", "pid": 100, "disabled": true, "offscreen": true, "secure": false,
     "box": [500.0, 30.0, 80.0, 20.0], "value": ""},
    {"h": 3, "role": "AXTextField", "subrole": "", "control": "", "title": "", "desc": "",
     "automation_id": "", "pid": 100, "disabled": false, "offscreen": false, "secure": false,
     "box": [10.0, 60.0, 200.0, 20.0], "value": "abc"},
    {"h": 4, "role": "AXTextField", "subrole": "", "control": "", "title": "", "desc": "",
     "automation_id": "", "pid": 100, "disabled": false, "offscreen": false, "secure": false,
     "box": [70.0, 90.0, 200.0, 20.0], "value": ""},
    {"h": 5, "role": "AXCheckBox", "subrole": "", "control": "", "title": "Agree", "desc": "",
     "automation_id": "", "pid": 100, "disabled": false, "offscreen": true, "secure": false,
     "box": [0.0, 0.0, 0.0, 0.0], "value": "1", "checked": true}
  ], "total": 6, "id": 0})"));
  // An empty name filters nothing, so all three text fields are returned and the password field is
  // the third.
  Json secure = find(harness, {{"pid", 100}, {"hwnd", 41}, {"roles", {"AXTextField"}}, {"name", ""}});
  EXPECT_EQ(secure["elements"][2]["secure"], true);
  // The key is left out altogether; an empty value would look like an empty field.
  EXPECT_FALSE(secure["elements"][2].contains("value"));
  Json unframed = find(harness, {{"pid", 100}, {"hwnd", 41}, {"name", "MODE IS"}})["elements"][0];
  // An element without a frame gets a box of zeros and counts as offscreen.
  EXPECT_EQ(unframed["box"], Json::parse("[0, 0, 0, 0]"));
  EXPECT_EQ(unframed["offscreen"], true);
}

TEST(Search, MaxBoundsTheRecordsButNotTheCount) {
  SimHarness harness(baseScene());
  // 2.9 is cut to 2 and not rounded up to 3.
  Json reply = find(harness, {{"pid", 100}, {"hwnd", 41}, {"name", "save"}, {"max", 2.9}});
  ASSERT_EQ(reply["elements"].size(), 2u);
  EXPECT_EQ(reply["elements"][1]["h"], 1);
  // Counting goes on after the limit, so a caller can tell that three further matches were left
  // out.
  EXPECT_EQ(reply["total"], 5);
  // Only recorded elements get a number that can be used later.
  EXPECT_EQ(harness.state().found.size(), 2u);
  // Zero, a negative number and text do not act as a limit, so all five matches come back.
  for (Json max : {Json(0), Json(-3), Json("2")})
    EXPECT_EQ(find(harness, {{"pid", 100}, {"hwnd", 41}, {"name", "save"}, {"max", max}})["elements"].size(), 5u);
}

TEST(Search, WithinSearchesBelowAFoundElementWithoutTheMenuBar) {
  SimHarness harness(baseScene());
  // The toolbar is the one group in the window and becomes element 0.
  ASSERT_EQ(find(harness, {{"pid", 100}, {"hwnd", 41}, {"roles", {"AXGroup"}}})["total"], 1);
  // The menu item "Save" has a requested role but must not appear, because this search stays below
  // the toolbar. It also replaces found, so element 0 is no longer the toolbar afterwards and the
  // group has to be searched for again below.
  Json reply = find(harness, {{"pid", 100}, {"within", 0}, {"roles", {"AXButton", "AXMenuItem"}}});
  EXPECT_EQ(titles(reply), (std::vector<std::string>{"Save|\"\"", "Save As…|\"\"", "save|\"\""}));
  // The search root never matches itself; a within of true is element 1.
  ASSERT_EQ(find(harness, {{"pid", 100}, {"hwnd", 41}, {"roles", {"AXGroup"}}})["total"], 1);
  EXPECT_EQ(titles(find(harness, {{"pid", 100}, {"within", 0}, {"name", "save"}, {"exact", true}})),
            (std::vector<std::string>{"save|\"\""}));
  // The search before this one left a single element, numbered 0, so number 1 is past the end.
  EXPECT_EQ(find(harness, {{"pid", 100}, {"within", true}})["error"]["code"], "stale_element");
  // Any "within" key, even one that is not a number, keeps the menu bar out.
  EXPECT_EQ(find(harness, {{"pid", 100}, {"hwnd", 41}, {"within", "x"}, {"roles", {"AXMenuItem"}}})["total"], 0);
  EXPECT_EQ(find(harness, {{"pid", 100}, {"hwnd", 41}, {"within", nullptr}, {"roles", {"AXMenuItem"}}})["total"], 0);
  // An empty result still replaces found.
  EXPECT_EQ(find(harness, {{"pid", 100}, {"hwnd", 41}, {"name", "no such thing"}})["total"], 0);
  // Numbers from the earlier searches are therefore no longer valid either.
  EXPECT_TRUE(harness.state().found.empty());
}

TEST(Search, WindowsWithoutNumbersAreFoundByFrame) {
  SimHarness harness(baseScene());
  // Window 44 is at 901,99 with size 301 x 199, while the application reports 900,100 and 300 x
  // 200. The match has to tolerate a difference of one in each value.
  Json reply = find(harness, {{"pid", 100}, {"hwnd", 44}, {"roles", {"AXButton"}}});
  EXPECT_EQ(titles(reply), (std::vector<std::string>{"Save legacy|\"\""}));
}

TEST(Search, ValuesAreCutAtFourThousandUnits) {
  Json scene = baseScene();
  // A reference into the scene: the elements are added to window "doc" itself, before the harness
  // is built from it.
  auto& children = scene["apps"][0]["ax"]["windows"][0]["children"];
  children.push_back({{"role", "AXTextArea"}, {"title", "cut long"}, {"value", std::string(5000, 'x')}});
  children.push_back({{"role", "AXTextArea"}, {"title", "cut exact"}, {"value", std::string(4000, 'y')}});
  children.push_back({{"role", "AXTextArea"}, {"title", "wide"}, {"value", std::string(3999, 'z') + "😀"}});
  SimHarness harness(scene);
  // The name "cut" keeps the element "wide" out of this reply, which is parsed as JSON; half a
  // surrogate pair would not survive that.
  Json elements = find(harness, {{"pid", 100}, {"hwnd", 41}, {"roles", {"AXTextArea"}}, {"name", "cut"}})["elements"];
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_EQ(elements[0]["value"], std::string(4000, 'x'));
  EXPECT_EQ(elements[1]["value"], std::string(4000, 'y'));
  // A cut through a surrogate pair keeps its first half, written escaped.
  std::string line = harness.callLine(R"({"cmd": "find", "pid": 100, "hwnd": 41, "name": "wide"})");
  EXPECT_NE(line.find("\"value\":\"" + std::string(3999, 'z') + "\\ud83d\""), std::string::npos) << line.substr(0, 300);
}

// One application (pid 1) whose window 7 has these children.
Json sceneWithWindowChildren(Json children, Json appAx = Json::object()) {
  Json window = {{"role", "AXWindow"}, {"window_number", 7}, {"children", std::move(children)}};
  // Other keys of appAx, such as a delay, are kept; windows is set last and would replace one
  // passed in.
  appAx["windows"] = Json::array({window});
  Json app = {{"pid", 1}, {"ax", appAx}};
  Json scene = Json::object();
  scene["apps"] = Json::array({app});
  // Process and window number must agree with those of the application above, or the search would
  // report the window as gone.
  scene["windows"] = Json::parse(R"([{"id": 7, "pid": 1, "box": [0, 0, 10, 10]}])");
  return scene;
}

// A window whose button lies `depth` levels below it.
Json sceneWithButtonAtDepth(int depth) {
  Json element = {{"role", "AXButton"}, {"title", "deep"}};
  // Wraps the button in depth - 1 groups from the inside out. For depth 3 that is two groups, with
  // the button on the third level; for depth 1 the loop does not run.
  for (int level = depth - 1; level >= 1; --level) element = {{"role", "AXGroup"}, {"children", Json::array({element})}};
  return sceneWithWindowChildren(Json::array({element}));
}

TEST(Search, StopsBelowDepthForty) {
  // Both sides of the limit: level 40 is still searched and level 41 is not. Reaching the limit is
  // no error, the total is simply 0.
  for (auto [depth, total] : {std::pair{40, 1}, std::pair{41, 0}}) {
    SCOPED_TRACE(depth);
    SimHarness harness(sceneWithButtonAtDepth(depth));
    EXPECT_EQ(find(harness, {{"pid", 1}, {"hwnd", 7}, {"roles", {"AXButton"}}})["total"], total);
  }
}

TEST(Search, StopsWhenFiveSecondsHavePassed) {
  // Every call on the application takes 0.1 s of virtual time.
  Json buttons = Json::array();
  // If an element cost a single call, 40 buttons would take 4 s and fit into the budget. The
  // search runs out of time because reading one takes several calls.
  for (int k = 0; k < 40; ++k) buttons.push_back({{"role", "AXButton"}, {"title", "b" + std::to_string(k)}});
  Json scene = sceneWithWindowChildren(buttons, {{"delay_ms", 100}});
  SimHarness harness(scene);
  auto& clock = harness.desktop().clock;
  // Time is measured on the simulated clock, so the limit is reached without real waiting.
  double start = clock.monotonicNow();
  Json reply = find(harness, {{"pid", 1}, {"hwnd", 7}, {"roles", {"AXButton"}}, {"name", "b"}});
  double elapsed = clock.monotonicNow() - start;
  int64_t total = reply["total"];
  EXPECT_GT(total, 0);
  // Fewer than 40 shows that the search was cut off, and the check above that it still returns
  // what it had found by then.
  EXPECT_LT(total, 40);
  EXPECT_EQ(reply["elements"].size(), static_cast<size_t>(total));
  // The budget is tested before each element: the search ends within one
  // element's cost after 5 seconds of search.
  EXPECT_GT(elapsed, 5.0);
  // The 3 s of slack equal thirty calls at 0.1 s, room for the work before the search and for the
  // element being read when the time ran out.
  EXPECT_LT(elapsed, 8.0);
}

TEST(Search, FoundElementsCanBeActedOn) {
  SimHarness harness(baseScene());
  // The checkbox becomes element 0, the number that the action below uses.
  ASSERT_EQ(find(harness, {{"pid", 100}, {"hwnd", 41}, {"roles", {"AXCheckBox"}}})["total"], 1);
  EXPECT_EQ(harness.call({{"cmd", "act"}, {"h", 0}, {"pid", 100}, {"action", "uncheck"}})["ok"], true);
  // The state is read again through a new search, since the earlier record is a snapshot. Found is
  // replaced once more with a single element.
  Json after = find(harness, {{"pid", 100}, {"hwnd", 41}, {"roles", {"AXCheckBox"}}});
  EXPECT_EQ(after["elements"][0]["checked"], false);
  // With one element in found, number 1 is the first invalid one. An action reports it with the
  // same code as a search with an outdated within.
  EXPECT_EQ(harness.call({{"cmd", "act"}, {"h", 1}, {"pid", 100}, {"action", "press"}})["error"]["code"], "stale_element");
}

}  // namespace
}  // namespace handrel
