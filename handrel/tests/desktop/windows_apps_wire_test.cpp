// build/bin/handrel against a real headless desktop (scripts/desktop/run.sh
// starts it around this program): windows, hit testing, displays, running
// and front applications following real activations, minimised
// applications, launching desktop entries, applications that vanish
// mid-request, and the helper without a display or after losing it.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "desktop_app.h"
#include "handrel_wire.h"
#include "test_apps.h"
#include "window_manager.h"
#include "platform/json.h"
#include "platform/linux/workspace/launcher.h"
#include "platform/linux/workspace/x11_window_watch.h"
#include "platform/linux/x11/x_connection.h"
#include "wait_until.h"

extern char** environ;

namespace handrel {
namespace {

using Clock = std::chrono::steady_clock;
using testing::DesktopApp;
using testing::HandrelWire;
using testing::waitUntil;
using testing::testWindowArgv;
using testing::windowManager;
using testing::windowManagerKeepsFixedSizes;
using testing::windowManagerMinimises;
using testing::windowManagerTilesClass;

std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// build/bin/handrel with a changed environment, standard input from a pipe
// and its two outputs in files, for the cases the wire client does not
// cover: no display, and a display that goes away.
class HelperWithFiles {
 public:
  explicit HelperWithFiles(const std::string& display) {
    std::vector<std::string> env;
    // The inherited DISPLAY is dropped first, so an empty `display` leaves the variable absent,
    // and a given one doesn't stand beside the old value.
    for (char** e = environ; *e; ++e)
      if (std::string(*e).rfind("DISPLAY=", 0) != 0) env.emplace_back(*e);
    if (!display.empty()) env.push_back("DISPLAY=" + display);
    // envp points into the strings of `env`, so `env` must be complete by now and stay unchanged
    // until posix_spawn returns.
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    int in[2];
    // O_CLOEXEC keeps the pipe's write end out of the helper, which would otherwise hold its own
    // input open and see no end of file after closeInput().
    if (pipe2(in, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    char* argv[] = {const_cast<char*>(HANDREL_PATH), nullptr};
    // A failed spawn may leave pid_ unspecified; -1 makes the destructor skip the kill and the
    // wait.
    if (posix_spawn(&pid_, HANDREL_PATH, &actions, nullptr, argv, envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    toChild_ = in[1];
  }
  ~HelperWithFiles() {
    if (toChild_ >= 0) ::close(toChild_);
    // exitStatus() sets pid_ to -1 once it has reaped the child, so a pid the system may have
    // given to another process isn't killed here.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    std::filesystem::remove(out_);
    std::filesystem::remove(err_);
  }

  // Sends request lines and waits until there are as many reply lines.
  std::vector<Json> requests(const std::vector<Json>& requests) {
    std::string lines;
    for (const auto& r : requests) lines += r.dump() + "\n";
    if (::write(toChild_, lines.data(), lines.size()) != static_cast<ssize_t>(lines.size())) return {};
    std::vector<Json> replies;
    // Each poll reads the whole output file again, hence the clear(). When the 30 s default runs
    // out, the replies so far are returned, so callers check the count before they index.
    waitUntil([&] {
      std::istringstream text(readFile(out_));
      replies.clear();
      for (std::string line; std::getline(text, line);) replies.push_back(Json::parse(line));
      return replies.size() >= requests.size();
    });
    return replies;
  }
  void closeInput() {
    ::close(toChild_);
    // The destructor tests for -1; without it the same descriptor number would be closed twice.
    toChild_ = -1;
  }
  // The exit status, absent when the process is still there after `seconds`.
  std::optional<int> exitStatus(double seconds = 10) {
    std::optional<int> result;
    waitUntil(
        [&] {
          int status = 0;
          // WNOHANG makes waitpid return 0 while the child runs, so the poll goes on; the child's
          // pid means that it has ended and is now reaped.
          if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
          pid_ = -1;
          // A death by signal is reported as a shell does it: SIGKILL, 9, gives 137.
          result = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
          return true;
        },
        seconds);
    return result;
  }
  std::string standardError() { return readFile(err_); }

 private:
  // The pid keeps test programs that run at once apart, the counter the files within one: process
  // 500 gets handrel-500-0.out, then handrel-500-1.err.
  static std::string tempPath(const char* what) {
    return (std::filesystem::temp_directory_path() /
            ("handrel-" + std::to_string(getpid()) + "-" + std::to_string(counter()++) + what))
        .string();
  }
  static int& counter() {
    static int n = 0;
    return n;
  }

  // These initialisers run before the constructor's body, which passes both paths to the spawn.
  std::string out_ = tempPath(".out"), err_ = tempPath(".err");
  pid_t pid_ = -1;
  int toChild_ = -1;
};

// Real applications started by a test, ended when it ends; the helper.
class DesktopTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (pid_t pid : adopted_) kill(pid, SIGKILL);  // started by the helper, not our children
  }

  // An xterm with a title at a place ("COLSxROWS+X+Y": character cells,
  // pixel offsets), waited for until the helper lists its window with the
  // frame's top-left corner there (some window managers, KWin among them,
  // map a frame before they place it); its window record.
  Json startTerminal(const std::string& title, const std::string& geometry) {
    apps_.push_back(std::make_unique<DesktopApp>(std::vector<std::string>{"xterm", "-T", title, "-geometry", geometry}));
    return placedWindowOf(apps_.back()->pid(), geometry, title);
  }

  // The project's GTK test window ("WxH+X+Y" in pixels), placed likewise.
  Json startTestWindow(const std::string& title, const std::string& geometry, std::vector<std::string> more = {}) {
    std::vector<std::string> arguments{"--title", title, "--geometry", geometry};
    arguments.insert(arguments.end(), more.begin(), more.end());
    apps_.push_back(std::make_unique<DesktopApp>(testWindowArgv(arguments)));
    EXPECT_TRUE(apps_.back()->waitForAccessible()) << title;  // "move" finds its window through accessibility
    return placedWindowOf(apps_.back()->pid(), geometry, title);
  }

  Json placedWindowOf(pid_t pid, const std::string& geometry, const std::string& title) {
    int x = 0, y = 0;
    const bool placed = std::sscanf(geometry.c_str(), "%*dx%*d+%d+%d", &x, &y) == 2;
    Json record;
    EXPECT_TRUE(waitUntil([&] {
      auto window = windowOf(pid);
      if (window) record = *window;
      return window && (!placed || (record["box"][0] == x && record["box"][1] == y));
    })) << "no window for " << title << " at " << geometry << ": " << record.dump();
    return record;
  }

  // Gives the first listed window of the process. Absent covers both a window not mapped yet and a
  // minimised one, so callers poll for either change. The reply has a name so that the array
  // outlives the loop over it.
  std::optional<Json> windowOf(pid_t pid) {
    Json reply = helper.request({{"cmd", "windows"}});
    for (const auto& w : reply["windows"])
      if (w["pid"] == pid) return w;
    return std::nullopt;
  }

  // A process that isn't listed gives a null Json, whose fields equal neither true nor false, so a
  // poll on "hidden" keeps waiting.
  Json appOf(pid_t pid) {
    Json reply = helper.request({{"cmd", "apps"}});
    for (const auto& a : reply["apps"])
      if (a["pid"] == pid) return a;
    return Json();
  }

  // 0 stands for no front application; it can't equal the pid of a started terminal, so
  // comparisons fail and polling goes on.
  int32_t frontPid() {
    Json front = helper.request({{"cmd", "front"}});
    return front.contains("pid") ? front["pid"].get<int32_t>() : 0;
  }

  // Activation as a user's pager does it, outside the helper.
  void activateFromOutside(int64_t windowId) {
    // The end of wmctrl shows that the request was sent, not that the window manager has acted on
    // it; callers wait on frontPid() for that.
    DesktopApp wmctrl({"wmctrl", "-i", "-a", std::to_string(windowId)});
    EXPECT_TRUE(waitUntil([&] { return !wmctrl.running(); }));
  }

  // Members are destroyed in reverse order, so the helper outlives the applications in apps_.
  // gtest makes a new fixture, and so a new helper, for each test.
  HandrelWire helper;
  std::vector<std::unique_ptr<DesktopApp>> apps_;
  std::vector<pid_t> adopted_;
};

// A box is x, y, width, height, with its right and bottom edges outside: [50, 60, 100, 20]
// contains x = 50 but not x = 150.
bool boxContains(const Json& box, double x, double y) {
  return x >= box[0].get<double>() && x < box[0].get<double>() + box[2].get<double>() &&
         y >= box[1].get<double>() && y < box[1].get<double>() + box[3].get<double>();
}

TEST_F(DesktopTest, WindowsAreListedFrontToBackWithOwnerTitleAndFrame) {
  Json back = startTerminal("back term", "40x10+50+60");
  Json front = startTerminal("front term", "40x10+150+120");
  Json windows = helper.request({{"cmd", "windows"}})["windows"];
  std::vector<int64_t> order;
  for (const auto& w : windows) order.push_back(w["id"].get<int64_t>());
  // The position in the reply is the stacking order: 0 is the frontmost window, and the terminal
  // started last must come before the first.
  auto at = [&](const Json& w) { return std::find(order.begin(), order.end(), w["id"].get<int64_t>()) - order.begin(); };
  EXPECT_LT(at(front), at(back)) << windows.dump();

  for (const auto& [record, title, x, y] : {std::tuple{back, "back term", 50, 60}, {front, "front term", 150, 120}}) {
    EXPECT_EQ(record["title"], title);
    EXPECT_EQ(record["owner"], appOf(record["pid"])["name"]);
    EXPECT_NE(record["owner"], "");
    EXPECT_EQ(record["layer"], 0);
    EXPECT_EQ(record["alpha"], 1.0);
    // The frame's top-left corner is where the terminal asked to be.
    EXPECT_EQ(record["box"][0], x) << record.dump();
    EXPECT_EQ(record["box"][1], y) << record.dump();
    // The geometry counts character cells, so the pixel width depends on the font; 40 columns
    // exceed 100 pixels with cells 3 pixels wide.
    EXPECT_GT(record["box"][2].get<double>(), 100);
  }
}

TEST_F(DesktopTest, WindowAtLooksThroughExcludedWindows) {
  Json back = startTerminal("lower", "40x10+50+60");
  Json front = startTerminal("upper", "40x10+150+120");
  double x = 200, y = 150;  // inside both
  ASSERT_TRUE(boxContains(back["box"], x, y) && boxContains(front["box"], x, y)) << back.dump() << front.dump();
  auto hit = [&](Json exclude) {
    return helper.request({{"cmd", "window_at"}, {"x", x}, {"y", y}, {"exclude", exclude}})["window"];
  };
  EXPECT_EQ(hit(Json::array())["id"], front["id"]);
  EXPECT_EQ(hit(Json::array({front["id"]}))["id"], back["id"]);
  // Below both: the desktop, or whatever else lies there.
  Json below = hit(Json::array({front["id"], back["id"]}));
  EXPECT_TRUE(below.is_null() || (below["id"] != front["id"] && below["id"] != back["id"])) << below.dump();
  EXPECT_EQ(hit(Json::array())["title"], "upper");

  // Raised by its activation, the lower window is the one on top there, and
  // first in the list: the order the server stacks the frames in.
  ASSERT_EQ(helper.request({{"cmd", "activate"}, {"pid", back["pid"]}})["ok"], true);
  EXPECT_TRUE(waitUntil([&] { return hit(Json::array())["id"] == back["id"]; })) << hit(Json::array()).dump();
  EXPECT_EQ(hit(Json::array({back["id"]}))["id"], front["id"]);
  Json windows = helper.request({{"cmd", "windows"}})["windows"];
  auto first = std::find_if(windows.begin(), windows.end(),
                            [&](const Json& w) { return w["id"] == back["id"] || w["id"] == front["id"]; });
  ASSERT_NE(first, windows.end());
  EXPECT_EQ((*first)["id"], back["id"]) << windows.dump();
}

TEST_F(DesktopTest, MoveAnswersWhetherTheWindowManagerMadeTheChange) {
  auto move = [&](const Json& window, Json request) {
    request.update({{"cmd", "move"}, {"pid", window["pid"]}, {"index", 0}});
    return helper.request(request)["ok"];
  };
  Json box;
  auto frameOf = [&](const Json& window) {
    box = windowOf(window["pid"]).value_or(Json())["box"];
    return box;
  };
  // A window of fixed size moves, but is not resized: the reply says so (i3
  // resizes it).
  Json fixed = startTestWindow("fixed size", "300x200+100+100", {"--fixed"});
  const bool keeps = windowManagerKeepsFixedSizes();
  const Json size = keeps ? Json{fixed["box"][2], fixed["box"][3]} : Json{500, 400};
  EXPECT_EQ(move(fixed, {{"x", 400}, {"y", 300}, {"w", 500}, {"h", 400}}), !keeps);
  EXPECT_TRUE(waitUntil([&] { return frameOf(fixed) == Json({400, 300, size[0], size[1]}); }, 5)) << box.dump();
  EXPECT_EQ(move(fixed, {{"x", 420}, {"y", 310}}), true);
  EXPECT_TRUE(waitUntil([&] { return frameOf(fixed) == Json({420, 310, size[0], size[1]}); }, 5)) << box.dump();

  if (!windowManagerTilesClass()) return;
  // A tiled window neither moves nor resizes: false, and the frame stays.
  apps_.push_back(std::make_unique<DesktopApp>(testWindowArgv({"--title", "tiled", "--wm-class", "HandrelTiled"})));
  ASSERT_TRUE(apps_.back()->waitForAccessible());
  Json tiled;
  ASSERT_TRUE(waitUntil([&] {
    tiled = windowOf(apps_.back()->pid()).value_or(Json());
    return tiled.is_object();
  }));
  const Json before = frameOf(tiled);
  EXPECT_EQ(move(tiled, {{"x", 10}, {"y", 10}}), false);
  EXPECT_EQ(move(tiled, {{"x", 10}, {"y", 10}, {"w", 200}, {"h", 150}}), false);
  EXPECT_EQ(frameOf(tiled), before);
}

TEST_F(DesktopTest, DisplaysAreTheMonitors) {
  Json displays = helper.request({{"cmd", "displays"}})["displays"];
  ASSERT_EQ(displays.size(), 1u) << displays.dump();
  // The numbers describe the test desktop's single monitor; a desktop started at another size
  // fails here.
  EXPECT_EQ(displays[0]["box"], Json::array({0.0, 0.0, 1280.0, 800.0}));
  EXPECT_EQ(displays[0]["main"], true);
  // Clients may hold on to a display's id, so a second request must give the same one.
  Json again = helper.request({{"cmd", "displays"}})["displays"];
  EXPECT_EQ(again[0]["id"], displays[0]["id"]);
}

TEST_F(DesktopTest, FrontAndPreviousFrontFollowActivations) {
  Json a = startTerminal("term a", "30x8+10+60");
  Json b = startTerminal("term b", "30x8+400+60");
  int32_t pidA = a["pid"], pidB = b["pid"];

  activateFromOutside(a["id"]);
  ASSERT_TRUE(waitUntil([&] { return frontPid() == pidA; }));
  activateFromOutside(b["id"]);
  ASSERT_TRUE(waitUntil([&] { return frontPid() == pidB; }));
  ASSERT_TRUE(waitUntil([&] { return helper.request({{"cmd", "previous_front"}})["pid"] == pidA; }));

  Json reply = helper.request({{"cmd", "apps"}});
  const Json& apps = reply["apps"];
  int found = 0;
  for (const auto& app : apps) {
    if (app["pid"] != pidA && app["pid"] != pidB) continue;
    ++found;
    EXPECT_EQ(app["active"], app["pid"] == pidB) << app.dump();
    EXPECT_EQ(app["hidden"], false);
    EXPECT_NE(app["name"], "");
  }
  EXPECT_EQ(found, 2) << apps.dump();

  // The helper's own activation request brings A forward, and says so; and
  // back again.
  EXPECT_EQ(helper.request({{"cmd", "activate"}, {"pid", pidA}})["ok"], true);
  EXPECT_TRUE(waitUntil([&] { return frontPid() == pidA; }));
  EXPECT_TRUE(waitUntil([&] { return helper.request({{"cmd", "previous_front"}})["pid"] == pidB; }));
  EXPECT_EQ(helper.request({{"cmd", "activate"}, {"pid", pidB}})["ok"], true);
  EXPECT_TRUE(waitUntil([&] { return frontPid() == pidB; }));
}

// Minimises a window as its own client would ask (ICCCM WM_CHANGE_STATE).
void minimise(int64_t windowId) {
  auto x = linux_desktop::XConnection::open();
  // ASSERT_TRUE returns from this function alone; the calling test goes on and fails at its wait
  // for the hidden state.
  ASSERT_TRUE(x);
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = static_cast<Window>(windowId);
  event.xclient.message_type = x->atom("WM_CHANGE_STATE");
  event.xclient.format = 32;
  event.xclient.data.l[0] = IconicState;
  // The event goes to the root window with the substructure masks because the window manager
  // listens there; sent to the window itself, it would reach the client instead.
  XSendEvent(x->display(), x->root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
  // Xlib buffers requests, so the event is pushed out and processed before `x` closes the
  // connection at the end of the function.
  XSync(x->display(), False);
}

TEST_F(DesktopTest, HiddenApplicationsAreShownAgainByActivation) {
  if (!windowManagerMinimises()) GTEST_SKIP() << windowManager() << " keeps no minimised windows";
  Json record = startTerminal("hidden term", "30x8+10+60");
  int32_t pid = record["pid"];
  auto app = [&] { return appOf(pid); };
  minimise(record["id"]);
  ASSERT_TRUE(waitUntil([&] { return app()["hidden"] == true; })) << app().dump();
  // The window manager marks the window hidden and unmaps its frame one
  // after the other.
  EXPECT_TRUE(waitUntil([&] { return !windowOf(pid).has_value(); })) << "a minimised window is not on screen";

  helper.request({{"cmd", "activate"}, {"pid", pid}});
  EXPECT_TRUE(waitUntil([&] { return app()["hidden"] == false && windowOf(pid).has_value(); }));
  EXPECT_TRUE(waitUntil([&] { return frontPid() == pid; }));
}

TEST_F(DesktopTest, ApplicationsThatDieBetweenRequestsCostNoMoreThanAnErrorReply) {
  for (int round = 0; round < 5; ++round) {
    Json record = startTerminal("short-lived " + std::to_string(round), "20x5+300+300");
    pid_t pid = record["pid"];
    apps_.back()->stop(0);
    for (const char* cmd : {"windows", "apps", "front", "window_at", "displays"}) {
      // All five commands get the same fields; the point is there for window_at and lies 10 pixels
      // inside the corner the terminal asked for. The round comes back as the id, which ties the
      // reply to this request.
      Json reply = helper.request({{"cmd", cmd}, {"x", 310}, {"y", 310}, {"id", round}});
      ASSERT_TRUE(reply.is_object()) << cmd;
      EXPECT_EQ(reply["id"], round);
    }
    // The pid is dead by now. Its reply isn't examined; what counts is that the helper goes on to
    // answer the next round.
    helper.request({{"cmd", "activate"}, {"pid", pid}});
  }
  // Exit status 0 after its input closes shows that the helper outlived all five rounds.
  EXPECT_EQ(helper.closeAndWait(), 0);
}

// Writes a desktop entry into the user's applications folder; its file.
std::string writeDesktopEntry(const std::string& id, const std::string& contents) {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  // An empty XDG_DATA_HOME counts as unset, as the base directory specification says. HOME=/home/u
  // then gives /home/u/.local/share/applications; HOME must be set in that case.
  std::string folder = dataHome && *dataHome ? dataHome : std::string(std::getenv("HOME")) + "/.local/share";
  folder += "/applications";
  std::filesystem::create_directories(folder);
  std::string path = folder + "/" + id;
  // The temporary stream closes at the end of the statement, so the entry is written out before
  // the helper is asked to read it. An older file of that name is replaced, and the file stays
  // after the test.
  std::ofstream(path) << "[Desktop Entry]\nType=Application\n" << contents;
  return path;
}

TEST_F(DesktopTest, LaunchStartsADesktopEntryOnceAndNamesItsApplication) {
  // StartupWMClass equals the class given to xterm, which ties the window to this entry. The
  // quoted title must arrive as one argument, and %U must vanish because no URLs are passed.
  std::string path = writeDesktopEntry("handrel-launch-test.desktop",
                                       "Name=Launch Test\nStartupWMClass=HandrelLaunchTest\n"
                                       "Exec=xterm -class HandrelLaunchTest -T \"launched by entry\" %U\n");
  Json reply = helper.request({{"cmd", "launch"}, {"bundle_id", "handrel-launch-test.desktop"}});
  ASSERT_TRUE(reply.contains("pid")) << reply.dump();
  int32_t pid = reply["pid"];
  ASSERT_GT(pid, 0);
  // Noted before the next assertion, so that TearDown ends the terminal even if that assertion
  // fails.
  adopted_.push_back(pid);
  // Asked once, without polling: a wait here would hide a launch that replies before its window is
  // managed.
  auto window = windowOf(pid);
  ASSERT_TRUE(window.has_value()) << "the launch completes once the window is managed";
  EXPECT_EQ((*window)["title"], "launched by entry");
  EXPECT_EQ((*window)["owner"], "Launch Test");

  Json apps = helper.request({{"cmd", "apps"}})["apps"];
  auto app = std::find_if(apps.begin(), apps.end(), [&](const Json& a) { return a["pid"] == pid; });
  ASSERT_NE(app, apps.end()) << apps.dump();
  EXPECT_EQ((*app)["bundle_id"], "handrel-launch-test.desktop");
  EXPECT_EQ((*app)["name"], "Launch Test");
  EXPECT_EQ((*app)["path"], path);

  // Running already: the same id, with or without its suffix, brings it
  // forward instead of starting another.
  EXPECT_EQ(helper.request({{"cmd", "launch"}, {"bundle_id", "handrel-launch-test"}})["pid"], pid);
}

TEST_F(DesktopTest, LaunchOfAnUnknownOrMalformedEntryIsAnErrorReply) {
  writeDesktopEntry("handrel-broken-test.desktop", "Name=Broken\nExec=xterm \"unterminated\n");
  Json broken = helper.request({{"cmd", "launch"}, {"bundle_id", "handrel-broken-test.desktop"}});
  EXPECT_EQ(broken["error"]["code"], "launch_failed") << broken.dump();
  Json unknown = helper.request({{"cmd", "launch"}, {"bundle_id", "handrel-no-such-entry.desktop"}});
  EXPECT_EQ(unknown["error"]["message"], "앱을 찾지 못함: handrel-no-such-entry.desktop");
  // The helper must still answer, with the right id, after both failures.
  EXPECT_EQ(helper.request({{"cmd", "apps"}, {"id", 9}})["id"], 9);
}

// What a launch completed with, waited for.
struct LaunchResult {
  // Guards `outcome`, because the completion may run on another thread than the one that waits.
  std::mutex mutex;
  std::condition_variable done;
  std::optional<platform::OpenOutcome> outcome;

  linux_desktop::Launcher::Completion completion() {
    // The callback keeps `this`, so the LaunchResult must stay where it is until the completion
    // has run.
    return [this](const platform::OpenOutcome& o) {
      std::lock_guard lock(mutex);
      outcome = o;
      done.notify_all();
    };
  }
  std::optional<platform::OpenOutcome> wait(double seconds) {
    std::unique_lock lock(mutex);
    // The predicate covers a completion that came before the wait began, and spurious wake-ups.
    // After a timeout the outcome is still absent.
    done.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return outcome.has_value(); });
    return outcome;
  }
};

TEST_F(DesktopTest, LauncherReportsTheProcessOnceItsWindowIsManaged) {
  linux_desktop::Launcher launcher(30, linux_desktop::x11WindowWatches());
  LaunchResult result;
  launcher.launch({{"xterm", "-T", "launched term"}, ""}, /*activates=*/true, result.completion());
  auto outcome = result.wait(30);
  ASSERT_TRUE(outcome && outcome->pid) << (outcome && outcome->error ? *outcome->error : "no completion");
  adopted_.push_back(*outcome->pid);
  auto window = windowOf(*outcome->pid);
  ASSERT_TRUE(window.has_value());
  EXPECT_EQ((*window)["title"], "launched term");
  EXPECT_TRUE(waitUntil([&] { return frontPid() == *outcome->pid; }));
}

TEST(Launcher, ReportsProgramsThatCannotStartOrEndWithoutAWindow) {
  linux_desktop::Launcher launcher(30, linux_desktop::x11WindowWatches());
  for (const std::vector<std::string>& argv :
       {std::vector<std::string>{"handrel-no-such-program"}, {"true"}, {}}) {
    LaunchResult result;
    launcher.launch({argv, ""}, false, result.completion());
    auto outcome = result.wait(30);
    ASSERT_TRUE(outcome.has_value()) << argv.size();
    EXPECT_FALSE(outcome->pid.has_value());
    EXPECT_TRUE(outcome->error.has_value() && !outcome->error->empty());
  }
}

TEST(HelperWithoutDisplay, AnswersAsRefusedAndSaysSoOnce) {
  HelperWithFiles helper("");
  auto replies = helper.requests({{{"cmd", "windows"}},
                                  {{"cmd", "displays"}},
                                  {{"cmd", "apps"}},
                                  {{"cmd", "trusted"}},
                                  {{"cmd", "launch"}, {"bundle_id", "x"}}});
  // Stops the test before the indexing below if replies are missing.
  ASSERT_EQ(replies.size(), 5u);
  // The requests carry no id, and the replies then have id 0.
  EXPECT_EQ(replies[0], Json({{"windows", Json::array()}, {"id", 0}}));
  EXPECT_EQ(replies[1], Json({{"displays", Json::array()}, {"id", 0}}));
  EXPECT_EQ(replies[2], Json({{"apps", Json::array()}, {"id", 0}}));
  EXPECT_EQ(replies[3], Json({{"ax", false}, {"screen", false}, {"id", 0}}));
  EXPECT_EQ(replies[4]["error"]["code"], "app_not_found");
  helper.closeInput();
  EXPECT_EQ(helper.exitStatus(), 0);
  std::string errors = helper.standardError();
  EXPECT_NE(errors.find("DISPLAY"), std::string::npos) << errors;
  // Five requests but one newline: the missing display is reported once, not for each request.
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
}

TEST(HelperLosingTheServer, EndsWithAMessageAndAFailureStatus) {
  // An X server of this test's own, on a display it picks.
  int displayFd[2];
  ASSERT_EQ(pipe2(displayFd, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The copy on descriptor 3 stays open across exec, unlike the close-on-exec pipe ends, so the
  // server can write to it.
  posix_spawn_file_actions_adddup2(&actions, displayFd[1], 3);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // With -displayfd, Xvfb picks a free display and writes its number and a newline to that
  // descriptor once it is ready.
  const char* argv[] = {"Xvfb", "-displayfd", "3", "-screen", "0", "640x480x24", "-nolisten", "tcp", nullptr};
  pid_t server = -1;
  int spawned = posix_spawnp(&server, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(displayFd[1]);
  ASSERT_EQ(spawned, 0);
  // "99" and a newline give display ":99". This process has closed its write end, so a server that
  // dies early ends the loop with an empty number instead of blocking it.
  std::string number;
  char c;
  while (::read(displayFd[0], &c, 1) == 1 && c != '\n') number += c;
  ::close(displayFd[0]);
  // Only noted here and asserted after the kill and the wait, as an assertion at this point would
  // return and leave the server running.
  bool serverReady = !number.empty();

  HelperWithFiles helper(":" + number);
  auto replies = serverReady ? helper.requests({{{"cmd", "displays"}}}) : std::vector<Json>{};
  kill(server, SIGKILL);
  waitpid(server, nullptr, 0);
  ASSERT_TRUE(serverReady);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0]["displays"].size(), 1u);
  // The helper's input is still open, so it is the lost connection that must end it, not the end
  // of its input.
  auto status = helper.exitStatus();
  ASSERT_TRUE(status.has_value());
  EXPECT_NE(*status, 0);
  std::string errors = helper.standardError();
  EXPECT_NE(errors.find("X server"), std::string::npos) << errors;
}

}  // namespace
}  // namespace handrel
