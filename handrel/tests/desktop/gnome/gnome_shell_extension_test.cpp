// GNOME's headless Wayland session as scripts/desktop/start-gnome.sh starts
// it, and handrel's GNOME Shell extension in it, called directly (this
// program is among the extension's callers): who may call, the window list
// of Wayland and Xwayland clients, activation with its focus signal,
// moving, hit testing, launching by desktop id.

#include <glib.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <string>

#include "desktop_app.h"
#include "desktop_windows.h"
#include "gnome_shell_reads.h"
#include "platform/linux/session/session_kind.h"
#include "test_apps.h"
#include "wait_until.h"

namespace handrel::testing {
namespace {

using linux_desktop::ShellWindow;

const std::vector<std::string> kWayland = {"GDK_BACKEND=wayland"};

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Runs a program to its end; its exit status and standard error.
struct Ran {
  int status = -1;
  std::string standardError;
};
Ran run(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  Ran ran;
  char* err = nullptr;
  auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_STDOUT_TO_DEV_NULL);
  if (g_spawn_sync(nullptr, args.data(), nullptr, flags, nullptr, nullptr,
                   nullptr, &err, &ran.status, nullptr)) {
    ran.standardError = err ? err : "";
  }
  g_free(err);
  return ran;
}

std::vector<std::string> gdbusCall(const std::string& method, std::vector<std::string> args = {}) {
  std::vector<std::string> argv = {"gdbus", "call", "--session", "--dest", "org.handrel.Shell", "--object-path",
                                   "/org/handrel/Shell", "--method", method};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

TEST(GnomeSession, IsWaylandWithXwaylandAndStartsOnAPlainDesktop) {
  EXPECT_EQ(env("XDG_SESSION_TYPE"), "wayland");
  EXPECT_EQ(env("XDG_CURRENT_DESKTOP"), "GNOME");
  EXPECT_FALSE(env("WAYLAND_DISPLAY").empty());
  EXPECT_EQ(linux_desktop::chooseSession(linux_desktop::processSessionEnvironment()).kind,
            linux_desktop::SessionKind::Gnome);
  auto xwayland = defaultScreen();  // DISPLAY: Mutter's Xwayland
  ASSERT_TRUE(xwayland.has_value());
  EXPECT_EQ(xwayland->width, 1280);
  EXPECT_EQ(xwayland->height, 800);

  auto* shell = shellClient();
  ASSERT_NE(shell, nullptr);
  auto version = shell->probe();
  ASSERT_TRUE(std::holds_alternative<uint32_t>(version)) << std::get<std::string>(version);
  EXPECT_EQ(std::get<uint32_t>(version), 1u);
  // The start-up overview was closed: the desktop is a plain one.
  Ran overview = run({"gdbus", "call", "--session", "--dest", "org.gnome.Shell", "--object-path", "/org/gnome/Shell",
                      "--method", "org.freedesktop.DBus.Properties.Get", "org.gnome.Shell", "OverviewActive"});
  EXPECT_EQ(overview.status, 0) << overview.standardError;
  EXPECT_GT(shell->topBarHeight().value_or(0), 0);
  auto pointer = shell->pointer();
  ASSERT_TRUE(pointer.has_value());
  EXPECT_TRUE(pointer->x >= 0 && pointer->x < 1280 && pointer->y >= 0 && pointer->y < 800);
}

TEST(GnomeShellExtension, AnswersOnlyTheExecutablesItLists) {
  // gdbus is not among the callers: its calls are refused...
  for (const auto& method : {"org.handrel.Shell1.GetWindows", "org.handrel.Shell1.GetPointer"}) {
    Ran refused = run(gdbusCall(method));
    EXPECT_NE(refused.status, 0) << method;
    EXPECT_NE(refused.standardError.find("AccessDenied"), std::string::npos) << refused.standardError;
    EXPECT_NE(refused.standardError.find("is not one of this extension's callers"), std::string::npos);
  }
  Ran move = run(gdbusCall("org.handrel.Shell1.ActivateWindow", {"1"}));
  EXPECT_NE(move.standardError.find("AccessDenied"), std::string::npos) << move.standardError;
  // ... while this program's are answered.
  EXPECT_TRUE(shellClient()->windows().has_value());
}

TEST(GnomeShellExtension, ListsWaylandAndXwaylandWindowsWithTheirPidsFramesAndX11Ids) {
  DesktopApp wayland(testWindowArgv({"--title", "wayland window", "--geometry", "400x300+100+100"}), kWayland);
  DesktopApp xterm(terminalArgv("xwayland window"));
  auto w = waitForShellWindow(wayland.pid());
  auto x = waitForShellWindow(xterm.pid());
  ASSERT_TRUE(w && x);

  EXPECT_EQ(w->title, "wayland window");
  EXPECT_FALSE(w->x11);
  EXPECT_FALSE(w->xid.has_value());
  EXPECT_EQ(w->frame.width, 400);  // GTK draws its own title bar above the 300 px asked for
  EXPECT_GE(w->frame.height, 300);
  // GTK 3's client-side shadow lies around the frame, in the buffer.
  EXPECT_TRUE(w->buffer.x < w->frame.x && w->buffer.y < w->frame.y && w->buffer.maxX() > w->frame.maxX() &&
              w->buffer.maxY() > w->frame.maxY())
      << w->buffer.x << "," << w->buffer.y << " " << w->buffer.width << "x" << w->buffer.height;

  EXPECT_EQ(x->title, "xwayland window");
  EXPECT_TRUE(x->x11);
  // The X11 id is the client window the X11 window manager (Mutter) lists.
  auto clients = viewableClientWindowsOfPid(xterm.pid());
  ASSERT_EQ(clients.size(), 1u);
  EXPECT_EQ(x->xid, clients.front());
  EXPECT_NE(w->id, x->id);
  EXPECT_NE(linux_desktop::windowNumberOf(w->id), 0u);
}

TEST(GnomeShellExtension, ActivatesMovesHitTestsAndSignalsTheFocus) {
  DesktopApp a(testWindowArgv({"--title", "a", "--geometry", "300x200+100+100"}), kWayland);
  DesktopApp b(testWindowArgv({"--title", "b", "--geometry", "300x200+500+100"}), kWayland);
  auto wa = waitForShellWindow(a.pid());
  auto wb = waitForShellWindow(b.pid());
  ASSERT_TRUE(wa && wb);
  auto* shell = shellClient();

  // The focus signal, on a loop of this thread's.
  GMainContext* context = g_main_context_new();
  std::vector<int32_t> focused;
  unsigned subscription =
      shell->subscribeFocus(context, [&](const linux_desktop::ShellClient::Focus& f) { focused.push_back(f.pid); });
  // Each activation moves the focus (a new window may or may not take it).
  std::pair first{*wa, a.pid()}, second{*wb, b.pid()};
  if (shellFocusedPid() == a.pid()) std::swap(first, second);
  for (const auto& [window, pid] : {first, second, first}) {
    ASSERT_TRUE(shell->activateWindow(window.id));
    EXPECT_TRUE(waitUntil([&, pid = pid] {
      while (g_main_context_iteration(context, FALSE)) {
      }
      return !focused.empty() && focused.back() == pid && shellFocusedPid() == pid;
    }, 10)) << "no focus signal for " << pid << " (signalled: " << ::testing::PrintToString(focused) << ", focused "
            << shellFocusedPid().value_or(0) << ")";
  }
  shell->unsubscribe(subscription, context);
  g_main_context_unref(context);

  // The compositor places new windows itself: a moved to (100, 100), b
  // over it at (150, 150); the hit test finds b, then a below it.
  auto moveTo = [&](const DesktopApp& app, const ShellWindow& w, Point p) {
    EXPECT_TRUE(shell->moveResizeWindow(w.id, p, std::nullopt));
    std::optional<ShellWindow> now;
    EXPECT_TRUE(waitUntil([&] {
      auto windows = shellWindowsOfPid(app.pid());
      if (!windows.empty()) now = windows.front();
      return now && now->frame.x == p.x && now->frame.y == p.y;
    }, 10)) << w.title << (now ? " at " + std::to_string(now->frame.x) + "," + std::to_string(now->frame.y) : " gone");
    return now.value_or(w);
  };
  wa = moveTo(a, *wa, Point{100, 100});
  auto moved = moveTo(b, *wb, Point{150, 150});
  ASSERT_TRUE(activateThroughShell(b.pid()));
  Point inBoth{200, 200};
  ASSERT_TRUE(wa->frame.contains(inBoth) && moved.frame.contains(inBoth));
  auto top = shell->windowAt(inBoth, 0);
  ASSERT_TRUE(top.has_value());
  EXPECT_EQ(top->id, wb->id);
  EXPECT_EQ(top->pid, b.pid());
  EXPECT_EQ(top->frame, moved.frame);
  auto under = shell->windowAt(inBoth, wb->id);
  ASSERT_TRUE(under.has_value());
  EXPECT_EQ(under->id, wa->id);
  EXPECT_EQ(shell->windowAt(inBoth, 12345)->id, 0u) << "behind a window that is not listed: none";

  // A resize; and a window that is gone is not found.
  ASSERT_TRUE(shell->moveResizeWindow(wb->id, std::nullopt, Size{350, 250}));
  EXPECT_TRUE(waitUntil([&] {
    auto windows = shellWindowsOfPid(b.pid());
    return !windows.empty() && windows.front().frame.width == 350;
  }, 10));
  EXPECT_FALSE(shell->activateWindow(12345));
  EXPECT_FALSE(shell->moveResizeWindow(12345, Point{0, 0}, std::nullopt));
}

TEST(GnomeShellExtension, LaunchesAndActivatesApplicationsByDesktopId) {
  // An entry the shell read at its start (a new one is read a few seconds
  // after it appears): xterm's, under Xwayland.
  const std::string desktopId = "debian-xterm.desktop";
  auto* shell = shellClient();
  GDBusConnection* bus = shell->connection();
  auto call = [&](const char* method, GVariant* args, const char* type) {
    return g_dbus_connection_call_sync(bus, "org.handrel.Shell", "/org/handrel/Shell", "org.handrel.Shell1", method,
                                       args, G_VARIANT_TYPE(type), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  };
  GVariant* launched = call("LaunchApp", g_variant_new("(s)", desktopId.c_str()), "(i)");
  ASSERT_NE(launched, nullptr);
  int32_t pid = 0;
  g_variant_get(launched, "(i)", &pid);
  g_variant_unref(launched);
  ASSERT_GT(pid, 0);
  struct Ended {
    pid_t pid;
    ~Ended() { kill(pid, SIGKILL); }  // the shell's child, not ours
  } ended{pid};
  auto window = waitForShellWindow(pid);
  ASSERT_TRUE(window.has_value());
  EXPECT_TRUE(window->x11);
  EXPECT_EQ(window->desktopId, desktopId);

  GVariant* apps = call("GetRunningApps", nullptr, "(s)");
  ASSERT_NE(apps, nullptr);
  const char* json = "";
  g_variant_get(apps, "(&s)", &json);
  EXPECT_NE(std::string(json).find("\"id\":\"" + desktopId + "\",\"name\":\"XTerm\",\"pids\":[" +
                                   std::to_string(pid) + "]"),
            std::string::npos)
      << json;
  g_variant_unref(apps);

  DesktopApp other(testWindowArgv({"--title", "other", "--geometry", "200x100+50+50"}), kWayland);
  ASSERT_TRUE(waitForShellWindow(other.pid()));
  ASSERT_TRUE(activateThroughShell(other.pid()));
  GVariant* found = call("ActivateApp", g_variant_new("(s)", desktopId.c_str()), "(b)");
  ASSERT_NE(found, nullptr);
  g_variant_unref(found);
  EXPECT_TRUE(waitUntil([&] { return shellFocusedPid() == pid; }, 10));
  EXPECT_EQ(call("LaunchApp", g_variant_new("(s)", "handrel-no-such-entry.desktop"), "(i)"), nullptr);
}

}  // namespace
}  // namespace handrel::testing
