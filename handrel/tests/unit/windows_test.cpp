// The window list, hit test, raise, move and the window-number lookup,
// in-process over the simulated window server and accessibility trees.

#include <gtest/gtest.h>

#include "accessibility/ax_window.h"
#include "common/attributes.h"
#include "sim_harness.h"

namespace handrel {
namespace {

using testing::SimHarness;

// The tests run window commands through a harness built over a simulated desktop and compare the
// JSON replies with its state and its counts of accessibility calls. This shared scene has two
// separate window sources that only partly agree: the accessibility trees under "apps", whose
// order gives the indexes used by raise and move, and the window server's "windows" list, ordered
// front to back and used by the list and hit test. Tests that need other data copy the scene and
// replace one key, so the coordinates and numbers here serve many expectations at once. The last
// test checks how a window server number is tied back to an accessibility element.
const Json kScene = Json::parse(R"({
  "displays": [{"id": 1, "box": [0, 0, 1440, 900], "main": true},
               {"id": 2, "box": [-1000, -300, 1000, 800]}],
  "apps": [
    {"pid": 100, "name": "Notes", "ax": {"windows": [
      {"id": "w1", "role": "AXWindow", "title": "Doc One", "frame": [0, 25, 800, 600], "window_number": 41},
      {"id": "w2", "role": "AXWindow", "title": "Doc Two", "frame": [100, 100, 500, 400], "window_number": 42},
      {"id": "w3", "role": "AXWindow", "title": "Untracked", "frame": [200, 200, 300, 300]}]}},
    {"pid": 200, "name": "Mail", "hidden": true, "ax": {"windows": [
      {"id": "m1", "role": "AXWindow", "title": "Inbox", "frame": [50, 50, 700, 500], "window_number": 51}]}},
    {"pid": 300, "name": "Old", "ax": {"windows": [
      {"id": "o1", "role": "AXWindow", "title": "Legacy", "frame": [10, 10, 300, 200], "set_answer": "attribute_unsupported"}]}}
  ],
  "front": 100,
  "windows": [
    {"id": 60, "pid": 0, "owner": "Window Server", "title": "", "layer": 25, "alpha": 1, "box": [0, 0, 1440, 24]},
    {"id": 41, "pid": 100, "owner": "Notes", "title": "", "layer": 0, "alpha": 1, "box": [0, 25, 800, 600]},
    {"id": 42, "pid": 100, "owner": "Notes", "title": "", "layer": 0, "alpha": 1, "box": [100, 100, 500, 400.5]},
    {"id": 43, "pid": 100, "owner": "Notes", "box": [1000, 600, 100, 100]},
    {"id": 51, "pid": 200, "owner": "Mail", "title": "Inbox", "layer": 0, "alpha": 0.5, "box": [50, 50, 700, 500]},
    {"id": 70, "pid": 100, "owner": "Notes", "bounds": {"X": 5, "Y": 6, "Width": 7}},
    {"id": 71, "pid": 100, "owner": "Notes", "title": "No bounds"},
    {"id": 72, "box": [1, 2, 3, 4], "info": {"kCGWindowOwnerPID": "100", "kCGWindowName": 5, "kCGWindowLayer": "0",
                                             "kCGWindowAlpha": "x", "kCGWindowOwnerName": null}},
    {"id": 80, "pid": 100, "owner": "Notes", "title": "Hidden away", "box": [1200, 700, 100, 100], "listed": false},
    {"id": 90, "pid": 100, "owner": "Notes", "title": "Left", "layer": 3, "box": [-1000, -100, 500, 400]}
  ]
})");

// Ten scene windows give eight records. 71 is dropped because it has no bounds and 80 because it
// is not listed, while 70 stays with its missing height read as 0. Window 72 carries values of the
// wrong type, such as the string "100" for the owner's pid, and each of them falls back to its
// default instead of being converted.
TEST(WindowList, PassesValuesThroughWithDefaultsAndOneQuery) {
  SimHarness harness(kScene);
  Json reply = harness.call({{"cmd", "windows"}});
  EXPECT_EQ(reply, Json::parse(R"({"windows": [
    {"id": 60, "pid": 0, "owner": "Window Server", "title": "", "layer": 25, "alpha": 1, "box": [0.0, 0.0, 1440.0, 24.0]},
    {"id": 41, "pid": 100, "owner": "Notes", "title": "Doc One", "layer": 0, "alpha": 1, "box": [0.0, 25.0, 800.0, 600.0]},
    {"id": 42, "pid": 100, "owner": "Notes", "title": "Doc Two", "layer": 0, "alpha": 1, "box": [100.0, 100.0, 500.0, 400.5]},
    {"id": 43, "pid": 100, "owner": "Notes", "title": "", "layer": 0, "alpha": 1, "box": [1000.0, 600.0, 100.0, 100.0]},
    {"id": 51, "pid": 200, "owner": "Mail", "title": "Inbox", "layer": 0, "alpha": 0.5, "box": [50.0, 50.0, 700.0, 500.0]},
    {"id": 70, "pid": 100, "owner": "Notes", "title": "", "layer": 0, "alpha": 1, "box": [5, 6, 7, 0]},
    {"id": 72, "pid": 0, "owner": "", "title": "", "layer": 0, "alpha": 1, "box": [1.0, 2.0, 3.0, 4.0]},
    {"id": 90, "pid": 100, "owner": "Notes", "title": "Left", "layer": 3, "alpha": 1, "box": [-1000.0, -100.0, 500.0, 400.0]}
  ], "id": 0})"));
  // One window server query serves the whole reply, so all records describe the same moment.
  EXPECT_EQ(harness.desktop().windowServer.windowListCalls(), 1);
  // Four untitled normal windows of Notes, one of them without a layer:
  // Notes' windows are read once; Mail's titled window costs nothing.
  auto& ax = harness.desktop().accessibility;
  // The windows that need a title are 41, 42, 43 and 70. They share one process, so one read of
  // its window list is enough.
  EXPECT_EQ(ax.calls("copy:AXWindows"), 1u);
  // One number lookup for each of the three accessibility windows of Notes, including w3, which
  // has no number to give.
  EXPECT_EQ(ax.calls("window_number"), 3u);
  // Titles are read only for elements whose number matched: w1 for 41 and w2 for 42. Windows 43
  // and 70 match nothing and keep an empty title.
  EXPECT_EQ(ax.calls("copy:AXTitle"), 2u);
}

// One bad entry empties the whole reply: in the third case window 1 is well formed and still is
// not returned. A failed query also looks like an empty desktop to the caller, not like an error.
TEST(WindowList, AnythingButAListOfDictionariesIsAnEmptyList) {
  struct Case {
    const char* name;
    Json scene;
  } cases[] = {
      {"failed query", Json::parse(R"({"failures": {"window_list": true}})")},
      {"empty desktop", Json::object()},
      {"an entry that is no dictionary",
       Json::parse(R"({"windows": [{"id": 1, "box": [0, 0, 10, 10]}, "not a window"]})")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SimHarness harness(c.scene);
    EXPECT_EQ(harness.call({{"cmd", "windows"}}), Json::parse(R"({"windows": [], "id": 0})"));
  }
}

// Losing the permission must not fail the list; it only removes the titles that would have come
// from accessibility.
TEST(WindowList, TitlesStayEmptyWhenAccessibilityCannotTell) {
  Json scene = kScene;
  scene["permissions"] = {{"accessibility", false}};
  SimHarness harness(scene);
  Json windows = harness.call({{"cmd", "windows"}})["windows"];
  // Index 1 is window 41, which would be "Doc One" with the permission. Index 4 is Mail's window
  // 51, whose title the window server supplies itself.
  EXPECT_EQ(windows[1]["title"], "");
  EXPECT_EQ(windows[4]["title"], "Inbox");
}

// At (150, 150) windows 41, 42 and 51 overlap in that order, so each longer exclusion uncovers the
// next one. The entry 42.9 is a number and leaves the exclusion list usable, while the string "42"
// voids the list and 41 is found again. At (10, 10) the 24-point strip of window 60 is hit, since
// window 41 only starts at y = 25.
TEST(WindowAt, FindsTheTopmostWindowNotExcluded) {
  SimHarness harness(kScene);
  struct Case {
    Json request;
    Json id;  // null: no window
  } cases[] = {
      {{{"x", 150}, {"y", 150}}, 41},
      {{{"x", 150}, {"y", 150}, {"exclude", {41}}}, 42},
      {{{"x", 150}, {"y", 150}, {"exclude", {41, 42, 42.9}}}, 51},
      {{{"x", 150}, {"y", 150}, {"exclude", {41, 42, 51}}}, nullptr},
      {{{"x", 150}, {"y", 150}, {"exclude", {41, "42"}}}, 41},  // not all numbers: no exclusion
      {{{"x", 10}, {"y", 10}}, 60},
      {{{"x", -900}, {"y", -50}}, 90},  // a display left of and above the main one
      {{{"x", 1250}, {"y", 750}}, nullptr},  // hit, but not in the on-screen list
      {{{"x", 1430}, {"y", 890}}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request.dump());
    Json request = c.request;
    request["cmd"] = "window_at";
    Json window = harness.call(request)["window"];
    // The case must answer with a null "window", so a record that comes back is printed to show
    // which window was hit.
    if (c.id.is_null()) EXPECT_TRUE(window.is_null()) << window;
    else EXPECT_EQ(window["id"], c.id);
  }
  // The same window is titled "Doc One" by the list command. The hit test leaves the title empty
  // and so never waits on another application.
  Json record = harness.call({{"cmd", "window_at"}, {"x", 150}, {"y", 150}})["window"];
  EXPECT_EQ(record["title"], "") << "titles come from the window server only";
  EXPECT_EQ(harness.desktop().accessibility.totalCalls(), 0u);
}

// All 33 windows cover the point. With 1 to 31 excluded the search reaches 32; with 32 excluded as
// well it stops, although window 33 lies beneath and is not excluded. The search is therefore
// bounded by excluded hits and not by the end of the list.
TEST(WindowAt, GivesUpAtTheThirtySecondExcludedWindow) {
  Json scene = {{"displays", {{{"id", 1}, {"box", {0, 0, 800, 600}}, {"main", true}}}}};
  // Array order is stacking order, so window 1 is on top and 33 at the bottom.
  for (int n = 1; n <= 33; ++n) scene["windows"].push_back({{"id", n}, {"pid", 1}, {"box", {0, 0, 100, 100}}});
  SimHarness harness(scene);
  Json exclude = Json::array();
  for (int n = 1; n <= 31; ++n) exclude.push_back(n);
  EXPECT_EQ(harness.call({{"cmd", "window_at"}, {"x", 5}, {"y", 5}, {"exclude", exclude}})["window"]["id"], 32);
  exclude.push_back(32);
  EXPECT_TRUE(harness.call({{"cmd", "window_at"}, {"x", 5}, {"y", 5}, {"exclude", exclude}})["window"].is_null());
}

// Returns the titles in the application's current accessibility order, which is how the raise test
// sees a window come to the front. An application without a readable list gives an empty vector.
std::vector<std::string> windowTitles(SimHarness& harness, int32_t pid) {
  auto& ax = harness.desktop().accessibility;
  std::vector<std::string> titles;
  for (const auto& w : ax::elementListAttr(ax, ax.applicationElement(pid), "AXWindows").value_or(ax::ElementList{}))
    titles.push_back(ax::str(ax, w, "AXTitle"));
  return titles;
}

// Mail has one window, so index 1 is just past the end; -1 and the fraction 1.5 are refused too,
// not clamped or rounded.
TEST(Raise, OutOfRangeIndexesDoNothing) {
  SimHarness harness(kScene);
  for (Json index : {Json(-1), Json(1), Json(1.5)}) {
    SCOPED_TRACE(index.dump());
    EXPECT_EQ(harness.call({{"cmd", "raise"}, {"pid", 200}, {"index", index}})["ok"], false);
  }
  auto& workspace = harness.desktop().workspace;
  // The index is checked before anything is changed: after the refusals Notes is still in front
  // and Mail still hidden.
  EXPECT_EQ(workspace.frontmostApplication()->pid, 100);
  EXPECT_TRUE(workspace.runningApplication(200)->hidden);
  EXPECT_EQ(harness.call({{"cmd", "raise"}, {"pid", 999}})["ok"], false);
}

// Mail starts hidden and behind Notes, so one successful raise has to change both states.
TEST(Raise, UnhidesActivatesAndRaises) {
  SimHarness harness(kScene);
  EXPECT_EQ(harness.call({{"cmd", "raise"}, {"pid", 200}, {"index", 0}})["ok"], true);
  auto& workspace = harness.desktop().workspace;
  EXPECT_EQ(workspace.frontmostApplication()->pid, 200);
  EXPECT_FALSE(workspace.runningApplication(200)->hidden);
  // Index 2 is "Untracked", which has no window number. Raising works from the accessibility index
  // alone and does not need one.
  EXPECT_EQ(harness.call({{"cmd", "raise"}, {"pid", 100}, {"index", 2}})["ok"], true);
  // The raised window moves to the front and the other two keep their relative order. Indexes
  // therefore shift after a raise: index 0 now means "Untracked".
  EXPECT_EQ(windowTitles(harness, 100), (std::vector<std::string>{"Untracked", "Doc One", "Doc Two"}));
  EXPECT_EQ(workspace.frontmostApplication()->pid, 100);
}

TEST(Move, MovesAndSizesOnlyWhenAsked) {
  SimHarness harness(kScene);
  auto& ax = harness.desktop().accessibility;
  // Looks the element up by its scene id and not by index, so the check does not depend on the
  // window order.
  auto frameOf = [&](int32_t pid, const char* id) { return ax::frame(ax, ax.element(pid, id)); };
  // A width without a height is ignored: the window moves but stays 500 by 400, and no size is
  // written at all.
  EXPECT_EQ(harness.call({{"cmd", "move"}, {"pid", 100}, {"index", 1}, {"x", 10}, {"y", 20}, {"w", 300}})["ok"], true);
  EXPECT_EQ(frameOf(100, "w2"), (Rect{10, 20, 500, 400}));
  EXPECT_EQ(ax.calls("set:AXSize"), 0u);
  // With both sizes given the window is resized, and a negative x is a valid position.
  EXPECT_EQ(harness.call({{"cmd", "move"}, {"pid", 100}, {"index", 1}, {"x", -5}, {"y", 30}, {"w", 300}, {"h", 200}})["ok"], true);
  EXPECT_EQ(frameOf(100, "w2"), (Rect{-5, 30, 300, 200}));
  // A window that cannot be moved is not sized either.
  EXPECT_EQ(harness.call({{"cmd", "move"}, {"pid", 300}, {"index", 0}, {"x", 1}, {"y", 1}, {"w", 9}, {"h", 9}})["ok"], false);
  // The single size write is the one from the successful move above; the refused window added
  // none.
  EXPECT_EQ(ax.calls("set:AXSize"), 1u);
  // Notes has three windows, so index 3 is one past the end.
  EXPECT_EQ(harness.call({{"cmd", "move"}, {"pid", 100}, {"index", 3}})["ok"], false);
  EXPECT_EQ(harness.desktop().workspace.frontmostApplication()->pid, 100);
}

// Windows of Notes match by number, so 41 is found even though its height is a string. "Legacy"
// has no number and falls back to its frame, [10, 10, 300, 200]. Window 97 is off by 1.5 in every
// value and still matches, while 98 is off by 2 in x and 99 by 2 in height, and both fail. Each
// value is compared by itself, so one value too far off is enough to refuse.
TEST(AxWindow, MatchesByWindowNumberThenByFrame) {
  Json scene = kScene;
  // Only the window server's side is replaced; the accessibility trees stay as in the shared
  // scene.
  scene["windows"] = Json::parse(R"([
    {"id": 42, "pid": 100, "box": [100, 100, 500, 400]},
    {"id": 97, "pid": 300, "box": [11.5, 8.5, 301.5, 198.5]},
    {"id": 98, "pid": 300, "box": [12, 10, 300, 200]},
    {"id": 99, "pid": 300, "box": [10, 10, 300, 198]},
    {"id": 73, "pid": 200, "box": [100, 100, 500, 400]},
    {"id": 74, "box": [100, 100, 500, 400]},
    {"id": 41, "pid": 100, "bounds": {"X": 0, "Y": 25, "Width": 800, "Height": "600"}}])");
  SimHarness harness(scene);
  auto& ax = harness.desktop().accessibility;
  struct Case {
    int32_t pid;
    int64_t number;
    const char* title;  // nullptr: no element
  } cases[] = {
      {100, 42, "Doc Two"}, {100, 41, "Doc One"}, {300, 97, "Legacy"}, {300, 98, nullptr},
      {300, 99, nullptr},   {200, 41, nullptr},    {100, 12345, nullptr}, {0, 42, nullptr},
      // Doc Two's frame, but a window of another process; a record that names
      // no process still matches by frame.
      {100, 73, nullptr},   {100, 74, "Doc Two"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.pid << " " << c.number);
    auto element = axWindow(harness.context(), c.pid, c.number);
    // A missing element and a null expectation both become "(none)", so a mismatch in either
    // direction prints readable text.
    EXPECT_EQ(element ? ax::str(ax, element, "AXTitle") : "(none)", c.title ? c.title : "(none)");
  }
  // The same failed lookup seen from a command: window 73 belongs to pid 200, so asking for it
  // under pid 100 is answered as a vanished window.
  EXPECT_EQ(harness.call({{"cmd", "find"}, {"pid", 100}, {"hwnd", 73}})["error"],
            (Json{{"code", "stale_element"}, {"message", "창이 사라졌다"}}));
}

}  // namespace
}  // namespace handrel
