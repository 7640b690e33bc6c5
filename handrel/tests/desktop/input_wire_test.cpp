// Input through build/bin/handrel on a real desktop, X11 or GNOME's Wayland
// session: what a real GTK 3 application (desktop/apps/input_probe.py)
// receives from "type", "key", "click", "drag" and "scroll", what GTK 3 and
// GTK 4 entries (entry_probe.py) hold after "type", and what "idle" says
// after each kind of input.
//
// On Wayland a window knows no global coordinates: there the probe covers
// the screen from its top-left corner (--fullscreen), so that what it logs
// is global again.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "desktop_app.h"
#include "handrel_wire.h"
#include "platform/linux/gnome/input/remote_desktop_session.h"
#include "probe_log.h"
#include "text/utf16.h"
#include "values/geometry.h"
#include "window_manager.h"
#include "wait_until.h"

namespace handrel::testing {
namespace {

using Clock = std::chrono::steady_clock;
using Probe = ProbeLog;

bool onWayland() {
  const char* session = std::getenv("XDG_SESSION_TYPE");
  return session && std::string(session) == "wayland";
}

std::vector<std::string> probeArguments() {
  if (onWayland()) return {"--fullscreen"};
  return {};
}

// The keycodes of the keyboard map that hold no symbols (xmodmap's listing).
int emptyKeycodes() {
  FILE* listing = popen("xmodmap -pke", "r");
  if (!listing) return -1;
  int empty = 0;
  char line[512];
  while (std::fgets(line, sizeof line, listing)) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    if (!text.empty() && text.back() == '=') ++empty;
  }
  pclose(listing);
  return empty;
}

// A real session has a keyboard from its start. A headless GNOME session
// has none until a remote desktop session makes one, and Mutter 43 may then
// leave a window that was focused meanwhile without the clipboard's offers
// (its paste key finds nothing to paste). So on Wayland the tests keep a
// keyboard of their own, a remote desktop session's, for their whole run.
class SessionKeyboard : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!onWayland()) return;
    session_ = std::make_unique<linux_desktop::RemoteDesktopSession>();
    ASSERT_EQ(session_->ensure(), linux_desktop::RemoteDesktopSession::Readiness::Started);
    // The keyboard comes with the first key event: one without a symbol.
    ASSERT_TRUE(session_->key(0, true));
    ASSERT_TRUE(session_->key(0, false));
  }
  void TearDown() override { session_.reset(); }

 private:
  std::unique_ptr<linux_desktop::RemoteDesktopSession> session_;
};
[[maybe_unused]] ::testing::Environment* const sessionKeyboard =
    ::testing::AddGlobalTestEnvironment(new SessionKeyboard);

Json request(HandrelWire& helper, Json command, double timeout = 30) {
  command["id"] = 1;
  Json reply = helper.request(command, timeout);
  reply.erase("id");
  return reply;
}

Json withPoint(Json command, const Json& point) {
  command.update(point);
  return command;
}

class InputWire : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(probe.ready()) << "the probe window never showed"; }
  Probe probe{"input_probe.py", probeArguments()};
  HandrelWire helper;
};

TEST_F(InputWire, TypesKoreanEmojiCombiningAndAsciiIntoATextViewAndRestoresTheKeymap) {
  // On X11 characters outside the keyboard map go on spare keycodes for a
  // moment; GNOME's keymap is never changed (they are pasted).
  const int empty = onWayland() ? 0 : emptyKeycodes();
  if (!onWayland()) ASSERT_GT(empty, 0);
  const std::string text = "Hello, 세계! 😀 👍🏽 café e\u0301 👨‍👩‍👧 🇰🇷\n둘째 줄\tend ~!@#$%^&*()_+{}|:\"<>?";
  EXPECT_EQ(request(helper, {{"cmd", "type"}, {"text", text}}), (Json{{"ok", true}}));
  EXPECT_EQ(probe.waitForText(text), text);
  if (!onWayland()) EXPECT_EQ(emptyKeycodes(), empty);
  // More distinct characters than one keymap change holds.
  std::string many;
  for (char32_t c = 0xac00; c < 0xac00 + 5 * 80; c += 5) handrel::text::appendCodePoint(many, c);
  EXPECT_EQ(request(helper, {{"cmd", "type"}, {"text", many}}), (Json{{"ok", true}}));
  EXPECT_EQ(probe.waitForText(text + many), text + many);
  if (!onWayland()) EXPECT_EQ(emptyKeycodes(), empty);
}

// The user's clipboard is the application's own copy before "type" and
// after it, whichever way the text went in: a paste key afterwards pastes
// what was copied.
TEST(InputWireEntries, TypeIntoGtk3AndGtk4EntriesLeavesTheClipboardAsItWas) {
  HandrelWire helper;
  const std::string text = "한글 입력 😀 👩‍💻 👍🏽 e\u0301 ü ASCII ~!@#";
  for (const char* gtk : {"3", "4"}) {
    SCOPED_TRACE(std::string("GTK ") + gtk);
    Probe entry("entry_probe.py", {"--gtk", gtk});
    ASSERT_TRUE(entry.ready()) << "the entry never showed";
    EXPECT_EQ(request(helper, {{"cmd", "type"}, {"text", "copied"}}), (Json{{"ok", true}}));
    ASSERT_EQ(entry.waitForText("copied"), "copied");
    for (const char* key : {"a", "c"})
      EXPECT_EQ(request(helper, {{"cmd", "key"}, {"key", key}, {"mods", {"ctrl"}}}), (Json{{"ok", true}}));
    // Typed over the selected copy.
    EXPECT_EQ(request(helper, {{"cmd", "type"}, {"text", text}}), (Json{{"ok", true}}));
    EXPECT_EQ(entry.waitForText(text), text);
    EXPECT_EQ(request(helper, {{"cmd", "key"}, {"key", "v"}, {"mods", {"ctrl"}}}), (Json{{"ok", true}}));
    EXPECT_EQ(entry.waitForText(text + "copied"), text + "copied");
  }
}

// A terminal emulator keeps Control+V for the program it runs: on GNOME a
// text with characters outside the keymap is pasted with Control+Shift+V
// there (into foot, a Wayland terminal; X11 types into xterm).
TEST(InputWireTerminal, TypeIntoATerminalReachesTheProgramInIt) {
  char folder[] = "/tmp/handrel-terminal-XXXXXX";
  ASSERT_TRUE(mkdtemp(folder));
  const std::string line = std::string(folder) + "/line";
  const std::string readLine = "IFS= read -r line; printf %s \"$line\" > " + line;
  DesktopApp terminal(onWayland() ? std::vector<std::string>{"foot", "-e", "sh", "-c", readLine}
                                  : std::vector<std::string>{"xterm", "-e", "sh", "-c", readLine});
  HandrelWire helper;
  ASSERT_TRUE(waitUntil([&] { return request(helper, {{"cmd", "front"}}).value("pid", 0) == terminal.pid(); }, 30))
      << "the terminal never came to the front";
  const std::string text = "한글 😀 👍🏽 e\u0301 ascii ~!@#";
  EXPECT_EQ(request(helper, {{"cmd", "type"}, {"text", text + "\n"}}), (Json{{"ok", true}}));
  std::string got;
  EXPECT_TRUE(waitUntil([&] {
    std::ifstream in(line);
    return in && std::getline(in, got) && got == text;
  }, 15)) << got;
  terminal.stop();
  std::remove(line.c_str());
  rmdir(folder);
}

TEST_F(InputWire, TypingToAProcessBringsItsWindowToTheFrontFirst) {
  Probe other{"input_probe.py", probeArguments()};  // shown last: in front
  ASSERT_TRUE(other.ready());
  // GNOME's front application and activation come with its workspace.
  const Json front = request(helper, {{"cmd", "front"}});
  if (onWayland() && front.value("pid", 0) != other.pid())
    GTEST_SKIP() << "this desktop tells no front application: " << front.dump();
  EXPECT_EQ(request(helper, {{"cmd", "type"}, {"text", "뒤 창"}, {"pid", probe.pid()}}), (Json{{"ok", true}}));
  EXPECT_EQ(probe.waitForText("뒤 창"), "뒤 창");
  EXPECT_TRUE(other.records("text").empty());
  // A process without a window gets nothing, and nobody else does either: a
  // mark typed into each window afterwards arrives there alone, after
  // whatever came before it.
  EXPECT_EQ(request(helper, {{"cmd", "key"}, {"key", "a"}, {"pid", 999999}}), (Json{{"ok", true}}));
  EXPECT_EQ(request(helper, {{"cmd", "type"}, {"text", "x"}, {"pid", 999999}}), (Json{{"ok", true}}));
  EXPECT_EQ(request(helper, {{"cmd", "type"}, {"text", "."}, {"pid", other.pid()}}), (Json{{"ok", true}}));
  EXPECT_EQ(other.waitForText("."), ".");
  EXPECT_EQ(request(helper, {{"cmd", "type"}, {"text", "."}, {"pid", probe.pid()}}), (Json{{"ok", true}}));
  EXPECT_EQ(probe.waitForText("뒤 창."), "뒤 창.");
}

TEST_F(InputWire, KeysArriveWithTheirModifiersHeldAndThenReleased) {
  EXPECT_EQ(request(helper, {{"cmd", "key"}, {"key", "a"}, {"mods", {"ctrl", "shift"}}}), (Json{{"ok", true}}));
  // Combinations no covered window manager binds: those go to the manager,
  // as a user's would (fluxbox ends the focused application on option+F5
  // and changes workspace on ctrl+F8, KWin and mutter tile the window on
  // cmd+Left, KWin takes cmd+F8).
  EXPECT_EQ(request(helper, {{"cmd", "key"}, {"key", "j"}, {"mods", {"option"}}}), (Json{{"ok", true}}));
  EXPECT_EQ(request(helper, {{"cmd", "key"}, {"key", "k"}, {"mods", {"cmd"}}}), (Json{{"ok", true}}));
  EXPECT_EQ(request(helper, {{"cmd", "key"}, {"key", "return"}}), (Json{{"ok", true}}));
  EXPECT_EQ(request(helper, {{"cmd", "key"}, {"key", "Return"}}), (Json{{"ok", false}}));
  ASSERT_TRUE(probe.waitFor([](const Json& r) { return r["event"] == "key" && r["keyval"] == "Return"; }));
  std::vector<std::pair<std::string, Json>> downs;
  for (const Json& r : probe.records("key"))
    if (r["down"] == true) downs.emplace_back(r["keyval"], r["state"]);
  std::vector<std::pair<std::string, Json>> expected = {
      {"Control_L", Json::array()},
      {"Shift_L", Json::array({"control"})},
      {"A", Json::array({"shift", "control"})},
      {"Alt_L", Json::array()},
      {"j", Json::array({"mod1"})},
      {"Super_L", Json::array()},
      {"k", Json::array({"mod4"})},
      {"Return", Json::array()},
  };
  // GNOME Shell takes the Super key on its Wayland session too.
  if (windowManagerTakesSuperKey() || onWayland())
    expected.erase(std::find(expected.begin(), expected.end(), std::pair<std::string, Json>{"Super_L", Json::array()}));
  EXPECT_EQ(downs, expected);
}

TEST_F(InputWire, ClicksDragsAndWheelStepsReachThePad) {
  const Json middle = probe.at(0.5, 0.5);
  // Each click at its own point, farther from the others than the
  // double-click distance, so that the application counts each on its own
  // however soon the next one follows.
  const Json left = probe.at(0.25, 0.5), right = probe.at(0.75, 0.5);
  EXPECT_EQ(request(helper, withPoint({{"cmd", "click"}}, left)), (Json{{"ok", true}}));
  EXPECT_EQ(request(helper, withPoint({{"cmd", "click"}, {"count", 2}}, middle)), (Json{{"ok", true}}));
  EXPECT_EQ(request(helper, withPoint({{"cmd", "click"}, {"button", "right"}, {"mods", {"shift"}}}, right)),
            (Json{{"ok", true}}));
  ASSERT_TRUE(probe.waitFor([](const Json& r) { return r["event"] == "release" && r["button"] == 3; }));
  auto presses = probe.records("press");
  // GTK reports the second press of a double click twice: as a press and
  // as a double press.
  ASSERT_EQ(presses.size(), 5u);
  const std::vector<std::tuple<int, int, Json, Json>> expected = {{1, 1, Json::array(), left},
                                                                  {1, 1, Json::array(), middle},
                                                                  {1, 1, Json::array(), middle},
                                                                  {1, 2, Json::array(), middle},
                                                                  {3, 1, Json::array({"shift"}), right}};
  for (size_t k = 0; k < presses.size(); ++k) {
    SCOPED_TRACE(presses[k].dump());
    const auto& [button, count, state, at] = expected[k];
    EXPECT_EQ(presses[k]["button"], button);
    EXPECT_EQ(presses[k]["count"], count);
    EXPECT_EQ(presses[k]["state"], state);
    EXPECT_EQ(presses[k]["x"], at["x"].get<double>());
    EXPECT_EQ(presses[k]["y"], at["y"].get<double>());
  }
  EXPECT_EQ(probe.records("release").size(), 4u);

  probe.clear();
  const Json from = probe.at(0.1, 0.2), to = probe.at(0.9, 0.8);
  EXPECT_EQ(request(helper, {{"cmd", "drag"}, {"x", from["x"]}, {"y", from["y"]}, {"x2", to["x"]}, {"y2", to["y"]}}),
            (Json{{"ok", true}}));
  ASSERT_TRUE(probe.waitFor([](const Json& r) { return r["event"] == "release"; }));
  auto press = probe.records("press"), release = probe.records("release"), motion = probe.records("motion");
  ASSERT_EQ(press.size(), 1u);
  ASSERT_EQ(release.size(), 1u);
  EXPECT_EQ(press[0]["x"], from["x"].get<double>());
  EXPECT_EQ(release[0]["x"], to["x"].get<double>());
  EXPECT_EQ(release[0]["y"], to["y"].get<double>());
  EXPECT_GE(motion.size(), 6u);  // the application may merge motion events
  for (const Json& m : motion) EXPECT_EQ(m["state"], Json::array({"button1"}));

  probe.clear();
  EXPECT_EQ(request(helper, withPoint({{"cmd", "scroll"}, {"dy", 3}}, middle)), (Json{{"ok", true}}));
  EXPECT_EQ(request(helper, withPoint({{"cmd", "scroll"}, {"dy", -2}, {"dx", 1}}, middle)), (Json{{"ok", true}}));
  EXPECT_EQ(request(helper, withPoint({{"cmd", "scroll"}, {"dx", -1}}, middle)), (Json{{"ok", true}}));
  ASSERT_TRUE(probe.waitFor([](const Json& r) { return r["event"] == "scroll" && r["direction"] == "right"; }));
  std::vector<std::string> steps;
  for (const Json& s : probe.records("scroll")) steps.push_back(s["direction"]);
  EXPECT_EQ(steps, (std::vector<std::string>{"up", "up", "up", "down", "down", "left", "right"}));
}

// "cursor" says where the pointer is: where "move_mouse" put it (to the
// nearest pixel where the pointer has whole pixels), and on GNOME where
// another client of the compositor's remote desktop moved it since.
TEST_F(InputWire, TheCursorIsWhereThePointerWasMovedLast) {
  const Json spot = probe.at(0.3, 0.6);
  const Json fine = Json{{"x", spot["x"].get<double>() + 0.5}, {"y", spot["y"].get<double>() + 0.25}};
  EXPECT_EQ(request(helper, withPoint({{"cmd", "move_mouse"}}, fine)), (Json{{"ok", true}}));
  const Json cursor = request(helper, {{"cmd", "cursor"}});
  EXPECT_NEAR(cursor["x"].get<double>(), fine["x"].get<double>(), 0.5) << cursor.dump();
  EXPECT_NEAR(cursor["y"].get<double>(), fine["y"].get<double>(), 0.5) << cursor.dump();
  if (!onWayland()) return;
  linux_desktop::RemoteDesktopSession other;
  ASSERT_EQ(other.ensure(), linux_desktop::RemoteDesktopSession::Readiness::Started);
  other.pointerBy(0, 0);  // its pointer comes with its first event, which is lost
  const Point elsewhere{spot["x"].get<double>() + 200, spot["y"].get<double>() + 40};
  ASSERT_TRUE(waitUntil([&] {
    other.pointerTo(elsewhere);
    return request(helper, {{"cmd", "cursor"}}) == Json{{"x", elsewhere.x}, {"y", elsewhere.y}};
  }, 10, std::chrono::milliseconds(100)));
}

// One "idle" reply with the times around its request.
struct IdleReading {
  Json reply;
  Clock::time_point sent, received;
};

// Whether a kind was reset between two readings. Without a reset its value
// grew by the time between the two reads, which is at least the time from
// the first reply to the second request; a smaller growth proves a reset.
bool wasReset(const IdleReading& before, const IdleReading& after, const char* key) {
  const double least = std::chrono::duration<double>(after.sent - before.received).count();
  return after.reply[key].get<double>() - before.reply[key].get<double>() < least - 1e-3;
}

// On X11 each kind of input resets its own idle times; GNOME's compositor
// knows only the time since the last input of any kind, so there every
// input, a plain move too, resets all three.
TEST_F(InputWire, IdleTimesAreResetByTheKindsOfInputTheSessionTellsApart) {
  auto idle = [&] {
    IdleReading reading;
    reading.sent = Clock::now();
    reading.reply = request(helper, {{"cmd", "idle"}});
    reading.received = Clock::now();
    return reading;
  };
  const Json spot = probe.at(0.3, 0.3);
  const IdleReading start = idle();
  ASSERT_TRUE(start.reply.is_object());
  EXPECT_EQ(start.reply.size(), 3u);

  // A plain move resets nothing.
  EXPECT_EQ(request(helper, withPoint({{"cmd", "move_mouse"}}, spot)), (Json{{"ok", true}}));
  const IdleReading moved = idle();
  // A key resets "key" (its press) and "move" (its release).
  EXPECT_EQ(request(helper, {{"cmd", "key"}, {"key", "space"}}), (Json{{"ok", true}}));
  const IdleReading keyed = idle();
  // A click resets "press" (its press) and "move" (its release).
  EXPECT_EQ(request(helper, withPoint({{"cmd", "click"}}, spot)), (Json{{"ok", true}}));
  const IdleReading clicked = idle();
  // A wheel step resets "press" only.
  EXPECT_EQ(request(helper, withPoint({{"cmd", "scroll"}, {"dy", 1}}, spot)), (Json{{"ok", true}}));
  const IdleReading scrolled = idle();

  const bool any = onWayland();
  const std::tuple<const IdleReading*, const IdleReading*, bool, bool, bool> steps[] = {
      // before, after, and whether "key", "press", "move" were reset
      {&start, &moved, any, any, any},
      {&moved, &keyed, true, any, true},
      {&keyed, &clicked, any, true, true},
      {&clicked, &scrolled, any, true, any},
  };
  for (const auto& [before, after, key, press, move] : steps) {
    SCOPED_TRACE(before->reply.dump() + " -> " + after->reply.dump());
    EXPECT_EQ(wasReset(*before, *after, "key"), key);
    EXPECT_EQ(wasReset(*before, *after, "press"), press);
    EXPECT_EQ(wasReset(*before, *after, "move"), move);
  }
}

}  // namespace
}  // namespace handrel::testing
