// Input through build/bin/handrel on KDE Plasma's Wayland session: text of
// every kind typed into a GTK entry arrives whole (the characters outside
// the keyboard map by the clipboard), the user's clipboard is put back
// afterwards; an X11 terminal under Xwayland takes it too; keys with
// modifiers; a click activates the window under it;
// idle time counts the input posted.

#include <unistd.h>

#include <cstdio>

#include "kde_session.h"
#include "probe_log.h"

namespace handrel::testing {
namespace {

class KdeInput : public KdeSession {
 protected:
  // The entry probe (GTK 3 on Wayland), shown and in front.
  std::unique_ptr<ProbeLog> startEntry() {
    auto probe = std::make_unique<ProbeLog>("entry_probe.py", std::vector<std::string>{"--gtk", "3"});
    EXPECT_TRUE(probe->ready());
    EXPECT_TRUE(waitForWindow(probe->pid()));
    EXPECT_EQ(helper.request({{"cmd", "activate"}, {"pid", probe->pid()}})["ok"], true);
    EXPECT_TRUE(waitUntil([&] { return frontPid() == probe->pid(); }));
    return probe;
  }
  std::string clipboard() { return commandOutput({"wl-paste", "--no-newline"}).value_or("(nothing)"); }
};

TEST_F(KdeInput, TextOfEveryKindArrivesWholeAndTheClipboardIsPutBack) {
  const std::string userClip = "the user's own clipboard";
  ASSERT_TRUE(commandOutput({"wl-copy", "--type", "text/plain", userClip}));
  ASSERT_TRUE(waitUntil([&] { return clipboard() == userClip; }, 10));
  auto probe = startEntry();

  const std::string texts[] = {
      "plain ASCII, typed as keys: 123 !@#",
      "한글 입력 and 😀 👩‍💻 👍🏽, e\xcc\x81 ü — all of it",
  };
  std::string expected;
  for (const std::string& text : texts) {
    Json reply = helper.request({{"cmd", "type"}, {"text", text}, {"pid", probe->pid()}}, 30);
    EXPECT_EQ(reply["ok"], true) << reply.dump();
    expected += text;
    EXPECT_EQ(probe->waitForText(expected), expected);
  }
  // Once the typing pauses, the clipboard holds the user's text again.
  EXPECT_TRUE(waitUntil([&] { return clipboard() == userClip; }, 10)) << clipboard();
}

TEST_F(KdeInput, AnXwaylandTerminalTakesTheTextToo) {
  // The shell in the terminal writes what was typed to a file: keys for the
  // command, the primary selection and Shift+Insert for the rest of the line.
  char path[] = "/tmp/handrel-kde-typed-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ::close(fd);
  // A plain sh: the user's shell may read start-up files that take their time.
  apps_.push_back(std::make_unique<DesktopApp>(std::vector<std::string>{"xterm", "-T", "kde typing", "-e", "/bin/sh"}));
  Json terminal = waitForWindow(apps_.back()->pid()).value_or(Json());
  ASSERT_TRUE(terminal.is_object());
  ASSERT_EQ(helper.request({{"cmd", "activate"}, {"pid", terminal["pid"]}})["ok"], true);
  ASSERT_TRUE(waitUntil([&] { return frontPid() == terminal["pid"]; }));
  const std::string text = "한글 😀 e\xcc\x81 done";
  helper.request({{"cmd", "type"}, {"text", "printf %s '" + text + "' > " + path + "\n"}, {"pid", terminal["pid"]}}, 30);
  EXPECT_TRUE(waitUntil([&] { return commandOutput({"cat", path}).value_or("") == text; }, 10))
      << commandOutput({"cat", path}).value_or("(nothing)");
  std::remove(path);
}

TEST_F(KdeInput, KeysWithModifiersReachTheFocusedField) {
  auto probe = startEntry();
  helper.request({{"cmd", "type"}, {"text", "abc"}, {"pid", probe->pid()}});
  ASSERT_EQ(probe->waitForText("abc"), "abc");
  // Select all, then type over it; a backspace takes the last character.
  EXPECT_EQ(helper.request({{"cmd", "key"}, {"key", "a"}, {"mods", {"ctrl"}}, {"pid", probe->pid()}})["ok"], true);
  helper.request({{"cmd", "type"}, {"text", "XY"}, {"pid", probe->pid()}});
  EXPECT_EQ(probe->waitForText("XY"), "XY");
  helper.request({{"cmd", "key"}, {"key", "backspace"}, {"pid", probe->pid()}});
  EXPECT_EQ(probe->waitForText("X"), "X");
}

TEST_F(KdeInput, AClickActivatesTheWindowUnderThePointerAndIdleTimeCountsIt) {
  Json left = startWindow("handrel-kde-click-left", {"--color", "#ff0000"});
  Json right = startWindow("handrel-kde-click-right", {"--color", "#00ff00"});
  ASSERT_TRUE(left.is_object() && right.is_object());
  for (const auto& [record, x] : {std::pair{left, 40.0}, {right, 700.0}})
    helper.request({{"cmd", "move"}, {"pid", record["pid"]}, {"index", 0}, {"x", x}, {"y", 100}, {"w", 400}, {"h", 300}});
  ASSERT_TRUE(waitUntil([&] { return windowOf(left["pid"]).value_or(Json())["box"][0] == 40.0; }));
  ASSERT_TRUE(waitUntil([&] { return windowOf(right["pid"]).value_or(Json())["box"][0] == 700.0; }));
  for (const auto& [record, x] : {std::pair{left, 240.0}, {right, 900.0}, {left, 200.0}}) {
    EXPECT_EQ(helper.request({{"cmd", "click"}, {"x", x}, {"y", 250}})["ok"], true);
    EXPECT_TRUE(waitUntil([&] { return frontPid() == record["pid"]; })) << record.dump();
    Json cursor = helper.request({{"cmd", "cursor"}});
    EXPECT_EQ(cursor["x"], x) << cursor.dump();
    EXPECT_EQ(cursor["y"], 250.0) << cursor.dump();
  }
  // The click just posted counts as input of every kind.
  Json idle = helper.request({{"cmd", "idle"}});
  for (const char* kind : {"key", "press", "move"}) EXPECT_LT(idle[kind].get<double>(), 5) << idle.dump();
}

}  // namespace
}  // namespace handrel::testing
