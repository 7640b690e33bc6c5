// build/bin/handrel on KDE Plasma's Wayland session: the windows of Wayland
// and Xwayland clients with their processes, layers and frames, stable
// numbers, activation that raises and is reported, moving and resizing, hit
// testing, and launching a desktop entry.

#include <signal.h>

#include <algorithm>

#include "kde_session.h"

namespace handrel::testing {
namespace {

// The area that listed windows must fit into, in the units of the window records' boxes.
constexpr double kDisplayWidth = 1280, kDisplayHeight = 800;

// A box is x, y, width, height. The left and top edges belong to it, the right and bottom ones do
// not: with x 100 and width 420, 519 is inside and 520 is not.
bool boxContains(const Json& box, double x, double y) {
  return x >= box[0].get<double>() && x < box[0].get<double>() + box[2].get<double>() &&
         y >= box[1].get<double>() && y < box[1].get<double>() + box[3].get<double>();
}

// Null when the process is not listed, so a comparison with one of its fields fails the test
// instead of passing unnoticed.
Json appOf(HandrelWire& helper, int64_t pid) {
  for (const auto& app : helper.request({{"cmd", "apps"}}).value("apps", Json::array()))
    if (app.value("pid", int64_t{0}) == pid) return app;
  return Json();
}

TEST_F(KdeSession, WaylandAndXwaylandWindowsAreListedWithTheirProcesses) {
  Json gtk = startWindow("handrel-kde-listed", {"--color", "#3366cc", "--geometry", "400x300+0+0"});
  Json xterm = startTerminal("kde xterm");
  ASSERT_TRUE(gtk.is_object() && xterm.is_object());
  for (const auto& [record, title] : {std::pair{gtk, "handrel-kde-listed"}, {xterm, "kde xterm"}}) {
    EXPECT_EQ(record["title"], title);
    EXPECT_EQ(record["layer"], 0);
    EXPECT_EQ(record["alpha"], 1.0);
    EXPECT_NE(record["owner"], "");
    // The window list and the application list must give one name for the same process.
    EXPECT_EQ(record["owner"], appOf(helper, record["pid"])["name"]) << record.dump();
    const Json& box = record["box"];
    EXPECT_GT(box[2].get<double>(), 100) << record.dump();
    EXPECT_GT(box[3].get<double>(), 50) << record.dump();
    EXPECT_GE(box[0].get<double>(), 0);
    EXPECT_GE(box[1].get<double>(), 0);
    EXPECT_LE(box[0].get<double>() + box[2].get<double>(), kDisplayWidth);
    EXPECT_LE(box[1].get<double>() + box[3].get<double>(), kDisplayHeight);
  }
  EXPECT_EQ(appOf(helper, gtk["pid"])["bundle_id"], bundleId("handrel-kde-listed"));
  // The same numbers in a later listing, and in another helper's.
  HandrelWire other;
  // Asking a second helper shows that the numbers do not depend on one helper's own counting or on
  // the order in which it met the windows.
  for (HandrelWire* h : {&helper, &other}) {
    Json windows = h->request({{"cmd", "windows"}})["windows"];
    for (const Json& record : {gtk, xterm}) {
      // Matched by process, since the id is the value under test.
      auto same = std::find_if(windows.begin(), windows.end(), [&](const Json& w) { return w["pid"] == record["pid"]; });
      ASSERT_NE(same, windows.end());
      EXPECT_EQ((*same)["id"], record["id"]);
    }
  }
}

TEST_F(KdeSession, ActivationRaisesTheWindowAndIsReported) {
  Json a = startWindow("handrel-kde-first", {"--color", "#ff0000"});
  Json b = startWindow("handrel-kde-second", {"--color", "#00ff00"});
  ASSERT_TRUE(a.is_object() && b.is_object());
  const int64_t pidA = a["pid"], pidB = b["pid"];
  // The window list runs from front to back, so its first record is the raised window.
  auto frontOfList = [&] { return helper.request({{"cmd", "windows"}})["windows"][0].value("pid", int64_t{0}); };
  // The second window was started last and is expected in front at the start, so the first round
  // activates the other one. Each round's previous is the pid of the round before, and the last
  // round leaves pidA active, which the check of the application list relies on.
  for (auto [pid, previous] : {std::pair{pidA, pidB}, {pidB, pidA}, {pidA, pidB}}) {
    EXPECT_EQ(helper.request({{"cmd", "activate"}, {"pid", pid}})["ok"], true);
    EXPECT_TRUE(waitUntil([&] { return frontPid() == pid; })) << pid;
    // Asked once without waiting: when the front process has changed, the stacking order must have
    // changed too.
    EXPECT_EQ(frontOfList(), pid) << "the active window is raised";
    // previous_front follows KWin's activation notifications.
    EXPECT_TRUE(waitUntil([&] { return helper.request({{"cmd", "previous_front"}}).value("pid", int64_t{0}) == previous; }))
        << pid;
  }
  Json apps = helper.request({{"cmd", "apps"}})["apps"];
  for (const auto& app : apps)
    if (app["pid"] == pidA || app["pid"] == pidB) EXPECT_EQ(app["active"], app["pid"] == pidA) << app.dump();
}

TEST_F(KdeSession, WindowsAreMovedAndResizedAndHitTestedWhereTheyAre) {
  Json lower = startWindow("handrel-kde-lower", {"--color", "#ff0000"});
  Json upper = startWindow("handrel-kde-upper", {"--color", "#00ff00"});
  ASSERT_TRUE(lower.is_object() && upper.is_object());
  // The lower box covers x 100 to 520 and y 120 to 380, the upper one x 300 to 700 and y 200 to
  // 500. They overlap from 300 to 520 and from 200 to 380, which gives the hit tests a point in
  // both and a point in the lower one alone.
  const Json lowerBox = Json::array({100.0, 120.0, 420.0, 260.0}), upperBox = Json::array({300.0, 200.0, 400.0, 300.0});
  for (const auto& [record, box] : {std::pair{lower, lowerBox}, {upper, upperBox}}) {
    Json moved = helper.request({{"cmd", "move"}, {"pid", record["pid"]}, {"index", 0}, {"x", box[0]}, {"y", box[1]},
                                 {"w", box[2]}, {"h", box[3]}});
    EXPECT_EQ(moved["ok"], true) << moved.dump();
    // An ok reply does not end the check: the listed box is polled until all four numbers match
    // exactly.
    EXPECT_TRUE(waitUntil([&] { return windowOf(record["pid"]).value_or(Json())["box"] == box; }))
        << windowOf(record["pid"]).value_or(Json()).dump();
  }
  // Activation puts the upper window on top; without it the answer in the overlap would depend on
  // whatever order the moves left.
  EXPECT_EQ(helper.request({{"cmd", "activate"}, {"pid", upper["pid"]}})["ok"], true);
  ASSERT_TRUE(waitUntil([&] { return frontPid() == upper["pid"]; }));
  auto hit = [&](double x, double y, Json exclude) {
    return helper.request({{"cmd", "window_at"}, {"x", x}, {"y", y}, {"exclude", exclude}})["window"];
  };
  // Guards the test's own numbers: the next two checks mean something only while this point lies
  // in both boxes.
  ASSERT_TRUE(boxContains(lowerBox, 350, 250) && boxContains(upperBox, 350, 250));
  EXPECT_EQ(hit(350, 250, Json::array())["id"], upper["id"]);
  // With the top window excluded, the search must go on to the one beneath it instead of finding
  // nothing.
  EXPECT_EQ(hit(350, 250, Json::array({upper["id"]}))["id"], lower["id"]);
  EXPECT_EQ(hit(110, 130, Json::array())["id"], lower["id"]);
  // This point is outside both boxes, but the desktop may have a surface of its own there, so null
  // and a foreign window are both accepted.
  Json outside = hit(1270, 790, Json::array());
  EXPECT_TRUE(outside.is_null() || (outside["id"] != lower["id"] && outside["id"] != upper["id"])) << outside.dump();
}

TEST_F(KdeSession, LaunchStartsADesktopEntryAndWaitsForItsWindow) {
  // Used bare in the second launch and with the .desktop suffix in the first; both forms must lead
  // to the same process.
  const std::string id = "handrel-kde-launched";
  // The entry's name differs from the window title, so the checks below can tell that the owner
  // comes from the entry and the title from the window.
  installDesktopEntry(TestDesktopEntry{id, "KDE Launch Test", testWindowArgv({"--wm-class", id, "--title", "launched on kde"}), ""});
  Json reply = helper.request({{"cmd", "launch"}, {"bundle_id", bundleId(id)}}, 40);
  ASSERT_TRUE(reply.contains("pid")) << reply.dump();
  const int64_t pid = reply["pid"];
  // A destructor does the ending, so the launched process is killed even when a later ASSERT
  // returns early.
  struct Ender {
    int64_t pid;
    ~Ender() { kill(static_cast<pid_t>(pid), SIGKILL); }  // started by the helper, not our child
  } ender{pid};
  // Looked up once, without polling, because the launch reply itself promises a listed window.
  auto window = windowOf(pid);
  ASSERT_TRUE(window) << "the launch completes once the window is listed";
  EXPECT_EQ((*window)["title"], "launched on kde");
  EXPECT_EQ((*window)["owner"], "KDE Launch Test");
  EXPECT_EQ(appOf(helper, pid)["bundle_id"], bundleId(id));
  EXPECT_TRUE(waitUntil([&] { return frontPid() == pid; }));
  // Running already: the same id brings it forward instead of starting another.
  EXPECT_EQ(helper.request({{"cmd", "launch"}, {"bundle_id", id}}, 40)["pid"], pid);
}

}  // namespace
}  // namespace handrel::testing
