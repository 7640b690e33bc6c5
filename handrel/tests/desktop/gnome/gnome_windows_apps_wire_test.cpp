// build/bin/handrel on GNOME's Wayland session: windows of Wayland and
// Xwayland clients, hit testing, displays, the front application and its
// changes, hiding, launching; and a helper the extension does not answer.

#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "desktop_app.h"
#include "desktop_entries.h"
#include "gnome_shell_reads.h"
#include "handrel_wire.h"
#include "platform/json.h"
#include "test_apps.h"
#include "wait_until.h"

namespace handrel::testing {
namespace {

// Serves as the window's WM class and as the id of its desktop entry. The two must stay equal for
// the shell to match the window to the entry, whose name and id the tests expect back.
constexpr char kEntryId[] = "handrel-gnome-window";

// Starts programs and asks the helper about them, with the shell's own list as the second opinion.
// Windows and applications are matched by pid, so each program a test starts is expected to own
// the window it shows.
class GnomeDesktopTest : public ::testing::Test {
 protected:
  // Runs after a failed ASSERT too, so a launched program is ended even when its test stops early,
  // provided its pid was added to adopted_ by then.
  void TearDown() override {
    for (pid_t pid : adopted_) kill(pid, SIGKILL);  // started by the helper, not our children
  }

  // A GTK window on Wayland with a desktop entry of its own, waited for
  // until the helper lists it; its window record.
  Json startWaylandWindow(const std::string& title, const std::string& geometry) {
    auto argv = testWindowArgv({"--wm-class", kEntryId, "--title", title, "--geometry", geometry});
    // Written before the program starts, so that the entry is there when its window appears. The
    // tests read the entry's name as the window's owner.
    installDesktopEntry(TestDesktopEntry{kEntryId, "GNOME test window", argv, kEntryId});
    return start(argv, {"GDK_BACKEND=wayland"});
  }
  // An xterm under Xwayland.
  Json startTerminal(const std::string& title) { return start(terminalArgv(title), {}); }

  // Waits for the shell first and the helper second, which tells a program that never showed a
  // window from one the helper fails to list. The waits are EXPECTs because ASSERT cannot be used
  // in a function that returns a value; after a time-out the record returned is null.
  Json start(const std::vector<std::string>& argv, const std::vector<std::string>& environment) {
    apps_.push_back(std::make_unique<DesktopApp>(argv, environment));
    pid_t pid = apps_.back()->pid();
    EXPECT_TRUE(waitForShellWindow(pid));
    Json record;
    EXPECT_TRUE(waitUntil([&] {
      record = windowOf(pid);
      return record.is_object();
    })) << "the helper lists no window of " << argv.front() << ": " << helper.request({{"cmd", "windows"}}).dump();
    return record;
  }

  // Asks the helper anew on each call, so it can be polled. Gives the first record of `pid` in the
  // reply's order, or null when there is none, which callers test with is_object() or is_null().
  Json windowOf(pid_t pid) {
    Json reply = helper.request({{"cmd", "windows"}});
    for (const auto& w : reply["windows"])
      if (w["pid"] == pid) return w;
    return nullptr;
  }
  Json appOf(pid_t pid) {
    Json reply = helper.request({{"cmd", "apps"}});
    for (const auto& a : reply["apps"])
      if (a["pid"] == pid) return a;
    return nullptr;
  }
  // 0 stands for a reply without a pid; no started program has that pid, so comparisons in the
  // polls simply fail and go on.
  int32_t frontPid() {
    Json front = helper.request({{"cmd", "front"}});
    return front.contains("pid") ? front["pid"].get<int32_t>() : 0;
  }

  HandrelWire helper;
  std::vector<std::unique_ptr<DesktopApp>> apps_;
  std::vector<pid_t> adopted_;
};

// A box is [x, y, width, height], so [100, 100, 300, 200] reaches to x 400 and y 300.
Rect rectOf(const Json& box) { return Rect{box[0], box[1], box[2], box[3]}; }

TEST_F(GnomeDesktopTest, WindowsOfBothKindsAreListedFrontToBackWithOwnerTitleFrameAndStableIds) {
  Json wayland = startWaylandWindow("wayland window", "300x200+100+100");
  Json xterm = startTerminal("xwayland term");
  // The terminal was started last and may have the focus. Activating the other window fixes the
  // order that is checked below.
  ASSERT_TRUE(activateThroughShell(wayland["pid"]));

  Json windows = helper.request({{"cmd", "windows"}})["windows"];
  std::vector<int64_t> order;
  for (const auto& w : windows) order.push_back(w["id"].get<int64_t>());
  // The position in the list, or order.size() for an id that is not in it. With the ids {7, 9}, 9
  // gives 1 and a missing id gives 2, which the ASSERT_LT checks against the size reject before
  // the two positions are compared.
  auto at = [&](const Json& w) { return std::find(order.begin(), order.end(), w["id"].get<int64_t>()) - order.begin(); };
  ASSERT_LT(at(wayland), static_cast<long>(order.size()));
  ASSERT_LT(at(xterm), static_cast<long>(order.size()));
  EXPECT_LT(at(wayland), at(xterm)) << "the focused window is in front: " << windows.dump();

  // An empty third value means that the owner's exact name is not fixed by the test: the
  // terminal's needs only to be non-empty and the same as in the reply to apps.
  for (const auto& [record, title, owner] :
       {std::tuple{wayland, "wayland window", "GNOME test window"}, {xterm, "xwayland term", ""}}) {
    Json again = windowOf(record["pid"]);
    EXPECT_EQ(again["id"], record["id"]) << "a window keeps its number";
    EXPECT_EQ(record["title"], title);
    EXPECT_EQ(record["owner"], appOf(record["pid"])["name"]);
    if (*owner) EXPECT_EQ(record["owner"], owner);
    EXPECT_NE(record["owner"], "");
    EXPECT_EQ(record["layer"], 0);
    EXPECT_EQ(record["alpha"], 1.0);
    // The frame is the compositor's.
    auto shown = shellWindowsOfPid(record["pid"]);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(rectOf(record["box"]), shown.front().frame) << record.dump();
  }

  // The hit test over the terminal moved onto the window, and through the
  // excluded window.
  Rect w = rectOf(wayland["box"]);
  // Makes the two windows overlap at the point tested below. With the window at (100, 100), the
  // terminal goes to (150, 140) and the point is (180, 180), 30 right of and 40 below the
  // terminal's corner.
  ASSERT_TRUE(shellClient()->moveResizeWindow(shellWindowsOfPid(xterm["pid"]).front().id, Point{w.x + 50, w.y + 40},
                                              std::nullopt));
  // The move is awaited in the helper's list, not the shell's, because the hit tests that follow
  // ask the helper.
  ASSERT_TRUE(waitUntil([&] {
    Json box = windowOf(xterm["pid"])["box"];
    return box.is_array() && box[0] == w.x + 50 && box[1] == w.y + 40;
  }, 10));
  // Puts the terminal on top, since the other window was the last one activated; without this the
  // first hit could be either.
  ASSERT_TRUE(activateThroughShell(xterm["pid"]));
  double x = w.x + 80, y = w.y + 80;
  auto hit = [&](Json exclude) {
    return helper.request({{"cmd", "window_at"}, {"x", x}, {"y", y}, {"exclude", exclude}})["window"];
  };
  EXPECT_EQ(hit(Json::array())["id"], xterm["id"]);
  EXPECT_EQ(hit(Json::array({xterm["id"]}))["id"], wayland["id"]);
  // With both windows excluded, the desktop may have nothing there or some other window, so null
  // and any third id are both accepted.
  Json below = hit(Json::array({xterm["id"], wayland["id"]}));
  EXPECT_TRUE(below.is_null() || (below["id"] != xterm["id"] && below["id"] != wayland["id"])) << below.dump();
}

TEST_F(GnomeDesktopTest, DisplaysAreMuttersMonitors) {
  Json displays = helper.request({{"cmd", "displays"}})["displays"];
  ASSERT_EQ(displays.size(), 1u) << displays.dump();
  EXPECT_EQ(displays[0]["box"], Json::array({0.0, 0.0, 1280.0, 800.0}));
  EXPECT_EQ(displays[0]["main"], true);
  // Asked a second time, the display must have the same id, as a caller may hold on to it between
  // requests.
  EXPECT_EQ(helper.request({{"cmd", "displays"}})["displays"][0]["id"], displays[0]["id"]);
}

TEST_F(GnomeDesktopTest, FrontAndPreviousFrontFollowActivations) {
  Json a = startWaylandWindow("window a", "300x200+10+100");
  Json b = startTerminal("term b");
  int32_t pidA = a["pid"], pidB = b["pid"];

  // Activations from outside the helper (the shell's own).
  ASSERT_TRUE(activateThroughShell(pidA));
  // The helper must have seen A in front before B is activated. Were both activations sent without
  // this wait, it could miss A, and previous_front would have no reason to name it.
  ASSERT_TRUE(waitUntil([&] { return frontPid() == pidA; }));
  ASSERT_TRUE(activateThroughShell(pidB));
  ASSERT_TRUE(waitUntil([&] { return frontPid() == pidB; }));
  ASSERT_TRUE(waitUntil([&] { return helper.request({{"cmd", "previous_front"}})["pid"] == pidA; }));

  // The loop checks nothing for an application that is not listed, so the count is what catches a
  // missing one (below 2).
  int found = 0;
  Json reply = helper.request({{"cmd", "apps"}});
  for (const auto& app : reply["apps"]) {
    if (app["pid"] != pidA && app["pid"] != pidB) continue;
    ++found;
    EXPECT_EQ(app["active"], app["pid"] == pidB) << app.dump();
    EXPECT_EQ(app["hidden"], false);
    EXPECT_NE(app["name"], "");
    // A alone has an entry installed by this test, so only its id is known here; it is reported
    // with the .desktop suffix.
    if (app["pid"] == pidA) EXPECT_EQ(app["bundle_id"], std::string(kEntryId) + ".desktop") << app.dump();
  }
  EXPECT_EQ(found, 2);

  // The helper's own activations, both ways.
  EXPECT_EQ(helper.request({{"cmd", "activate"}, {"pid", pidA}})["ok"], true);
  EXPECT_TRUE(waitUntil([&] { return frontPid() == pidA; }));
  // The roles are now swapped: B, in front until this activation, becomes the previous one.
  EXPECT_TRUE(waitUntil([&] { return helper.request({{"cmd", "previous_front"}})["pid"] == pidB; }));
  EXPECT_EQ(helper.request({{"cmd", "activate"}, {"pid", pidB}})["ok"], true);
  EXPECT_TRUE(waitUntil([&] { return frontPid() == pidB; }));
}

TEST_F(GnomeDesktopTest, HiddenApplicationsAreShownAgainByActivation) {
  Json record = startTerminal("hidden term");
  int32_t pid = record["pid"];
  // Minimised as its own client asks (xdotool: ICCCM WM_CHANGE_STATE to
  // Mutter, the X11 window manager of Xwayland).
  auto xid = shellWindowsOfPid(pid).front().xid;
  ASSERT_TRUE(xid.has_value());
  DesktopApp minimise({"xdotool", "windowminimize", std::to_string(*xid)});
  // xdotool ending means that the request was sent, not that Mutter has acted on it, so the hidden
  // state is polled separately.
  ASSERT_TRUE(waitUntil([&] { return !minimise.running(); }));
  ASSERT_TRUE(waitUntil([&] { return appOf(pid)["hidden"] == true; })) << appOf(pid).dump();
  EXPECT_TRUE(windowOf(pid).is_null()) << "a minimised window is not on screen";

  EXPECT_EQ(helper.request({{"cmd", "activate"}, {"pid", pid}})["ok"], true);
  // The two facts come from separate requests, so they are polled together until both hold in the
  // same round.
  EXPECT_TRUE(waitUntil([&] { return appOf(pid)["hidden"] == false && windowOf(pid).is_object(); }));
  EXPECT_TRUE(waitUntil([&] { return frontPid() == pid; }));
}

TEST_F(GnomeDesktopTest, LaunchStartsADesktopEntryAndNamesItsApplication) {
  const std::string id = "handrel-gnome-launch";
  auto argv = testWindowArgv({"--wm-class", id, "--title", "launched on gnome", "--geometry", "300x200+200+200"});
  // The desktop entry runs the window on Wayland.
  std::vector<std::string> exec = {"env", "GDK_BACKEND=wayland"};
  exec.insert(exec.end(), argv.begin(), argv.end());
  std::string path = installDesktopEntry(TestDesktopEntry{id, "Launched on GNOME", exec, id});
  Json reply = helper.request({{"cmd", "launch"}, {"bundle_id", id + ".desktop"}});
  ASSERT_TRUE(reply.contains("pid")) << reply.dump();
  int32_t pid = reply["pid"];
  ASSERT_GT(pid, 0);
  // Recorded before the next ASSERT, which could otherwise end the test and leave the program
  // running.
  adopted_.push_back(pid);
  // Asked once, without waitUntil: the reply to launch must not come before the helper can list
  // the window. Coming to the front may take longer and is polled.
  Json window = windowOf(pid);
  ASSERT_TRUE(window.is_object()) << "the launch completes once the window is shown";
  EXPECT_EQ(window["title"], "launched on gnome");
  EXPECT_EQ(window["owner"], "Launched on GNOME");
  Json app = appOf(pid);
  EXPECT_EQ(app["bundle_id"], id + ".desktop");
  EXPECT_EQ(app["path"], path);
  EXPECT_TRUE(waitUntil([&] { return frontPid() == pid; })) << "a launched application comes to the front";
  // Running already: brought forward instead of started again.
  EXPECT_EQ(helper.request({{"cmd", "launch"}, {"bundle_id", id}})["pid"], pid);
}

// A helper the extension does not answer (here: a copy at a path it does
// not list) lists nothing, says why and how to mend it, and still answers
// for the displays and accessibility (with the toolkit's own boxes).
TEST(GnomeHelperWithoutTheExtension, ListsNothingAndSaysWhy) {
  namespace fs = std::filesystem;
  // The pid in the name keeps test programs that run at the same time out of each other's folder.
  const fs::path folder = fs::temp_directory_path() / ("handrel-unlisted-" + std::to_string(getpid()));
  fs::create_directories(folder);
  // Deletes the folder on every way out of the test, a failed ASSERT included.
  struct Removed {
    fs::path path;
    ~Removed() { fs::remove_all(path); }
  } removed{folder};
  const std::string unlisted = (folder / "handrel").string();
  fs::copy_file(HANDREL_PATH, unlisted);
  DesktopApp form({"/usr/bin/python3", HANDREL_DESKTOP_APPS "/form_window.py", "--title", "unplaced form"},
                  {"GDK_BACKEND=wayland"});
  ASSERT_TRUE(waitForShellWindow(form.pid()));
  ASSERT_TRUE(form.waitForAccessible());

  const std::string requests = (folder / "requests").string();
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before the helper reads it. Each line is one request.
  std::ofstream(requests) << "{\"cmd\":\"windows\"}\n{\"cmd\":\"apps\"}\n{\"cmd\":\"displays\"}\n"
                          << "{\"cmd\":\"ax\",\"pid\":" << form.pid() << "}\n";
  // The paths are passed as $0 and $1 rather than written into the command, so the shell does not
  // parse them. exec puts the helper in the shell's place, with the file as its standard input.
  char* argv[] = {const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>("exec \"$0\" <\"$1\""),
                  const_cast<char*>(unlisted.c_str()), const_cast<char*>(requests.c_str()), nullptr};
  char *out = nullptr, *err = nullptr;
  int status = -1;
  // Returns once the helper has exited, so the test relies on it ending when its input does.
  ASSERT_TRUE(g_spawn_sync(nullptr, argv, nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, &out, &err, &status, nullptr));
  std::string errors = err ? err : "";
  std::istringstream replies(out ? out : "");
  g_free(out);
  g_free(err);
  std::vector<Json> answers;
  // One reply per line, in the order of the requests: answers[0] is for windows and answers[3] for
  // ax. The count is checked before any is indexed.
  for (std::string line; std::getline(replies, line);) answers.push_back(Json::parse(line));
  ASSERT_EQ(answers.size(), 4u) << errors;
  EXPECT_EQ(answers[0]["windows"], Json::array());
  EXPECT_EQ(answers[1]["apps"], Json::array());
  EXPECT_EQ(answers[2]["displays"].size(), 1u);
  // Points into answers[3], so answers must not change while it is in use.
  const Json* button = nullptr;
  for (const auto& e : answers[3]["elements"])
    if (e["role"] == "AXButton" && e["title"] == "Count") button = &e;
  ASSERT_NE(button, nullptr) << answers[3].dump();
  EXPECT_NE(errors.find("handrel's GNOME Shell extension does not answer"), std::string::npos) << errors;
  EXPECT_NE(errors.find("is not one of this extension's callers"), std::string::npos) << errors;
  EXPECT_NE(errors.find("scripts/gnome-extension.sh install"), std::string::npos) << errors;
}

}  // namespace
}  // namespace handrel::testing
