// Input through build/bin/handrel on a real desktop: what a real GTK 3
// application (desktop/apps/input_probe.py) receives from "type", "key",
// "click", "drag" and "scroll", and what "idle" says after each kind of
// input.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <thread>

#include "desktop_app.h"
#include "handrel_wire.h"
#include "text/utf16.h"
#include "values/geometry.h"
#include "window_manager.h"

namespace handrel::testing {
namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> probeArgv(const std::string& log) {
  return {"/usr/bin/python3", HANDREL_DESKTOP_APPS "/input_probe.py", log};
}

// The probe application and the log of what it receives.
class Probe {
 public:
  Probe() {
    char path[] = "/tmp/handrel-input-probe-XXXXXX";
    const int fd = mkstemp(path);
    if (fd >= 0) ::close(fd);
    log_ = path;
    app_ = std::make_unique<DesktopApp>(probeArgv(log_));
  }
  ~Probe() {
    app_.reset();
    std::remove(log_.c_str());
  }

  // Waits until the window is shown; false when it never is.
  bool ready() {
    auto record = waitFor([](const Json& r) { return r["event"] == "ready"; }, 60);
    if (!record) return false;
    const Json& pad = (*record)["pad"];
    pad_ = {pad[0].get<double>(), pad[1].get<double>(), pad[2].get<double>(), pad[3].get<double>()};
    return true;
  }
  pid_t pid() const { return app_->pid(); }
  // A point of the pad that logs pointer events, as fractions of its size.
  Json at(double fx, double fy) const { return Json{{"x", pad_.x + pad_.width * fx}, {"y", pad_.y + pad_.height * fy}}; }

  std::vector<Json> records() const {
    std::vector<Json> out;
    std::ifstream in(log_);
    for (std::string line; std::getline(in, line);)
      if (!line.empty()) out.push_back(Json::parse(line));
    return out;
  }
  std::vector<Json> records(const std::string& event) const {
    std::vector<Json> out;
    for (Json& r : records())
      if (r["event"] == event) out.push_back(std::move(r));
    return out;
  }
  // The first record that satisfies `match`, waited for up to `seconds`.
  std::optional<Json> waitFor(const std::function<bool(const Json&)>& match, double seconds = 15) const {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    do {
      for (const Json& r : records())
        if (match(r)) return r;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < deadline);
    return std::nullopt;
  }
  // Waits until the text view holds `text`; the last text seen otherwise.
  std::string waitForText(const std::string& text, double seconds = 15) const {
    auto found = waitFor([&](const Json& r) { return r["event"] == "text" && r["text"] == text; }, seconds);
    if (found) return text;
    auto texts = records("text");
    return texts.empty() ? "" : texts.back()["text"].get<std::string>();
  }
  // Drops what was logged so far.
  void clear() const { std::ofstream(log_, std::ios::trunc); }

 private:
  std::string log_;
  std::unique_ptr<DesktopApp> app_;
  Rect pad_;
};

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
  Probe probe;
  HandrelWire helper;
};

TEST_F(InputWire, TypesKoreanEmojiCombiningAndAsciiIntoATextViewAndRestoresTheKeymap) {
  const int empty = emptyKeycodes();
  ASSERT_GT(empty, 0);
  const std::string text = "Hello, 세계! 😀 👍🏽 café e\u0301 👨‍👩‍👧 🇰🇷\n둘째 줄\tend ~!@#$%^&*()_+{}|:\"<>?";
  EXPECT_EQ(request(helper, {{"cmd", "type"}, {"text", text}}), (Json{{"ok", true}}));
  EXPECT_EQ(probe.waitForText(text), text);
  EXPECT_EQ(emptyKeycodes(), empty);
  // More distinct characters than one keymap change holds.
  std::string many;
  for (char32_t c = 0xac00; c < 0xac00 + 5 * 80; c += 5) handrel::text::appendCodePoint(many, c);
  EXPECT_EQ(request(helper, {{"cmd", "type"}, {"text", many}}), (Json{{"ok", true}}));
  EXPECT_EQ(probe.waitForText(text + many), text + many);
  EXPECT_EQ(emptyKeycodes(), empty);
}

TEST_F(InputWire, TypingToAProcessBringsItsWindowToTheFrontFirst) {
  Probe other;  // shown last: in front
  ASSERT_TRUE(other.ready());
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
  if (windowManagerTakesSuperKey())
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

TEST_F(InputWire, IdleTimesAreResetByTheirOwnKindsOnly) {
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

  const std::tuple<const IdleReading*, const IdleReading*, bool, bool, bool> steps[] = {
      // before, after, and whether "key", "press", "move" were reset
      {&start, &moved, false, false, false},
      {&moved, &keyed, true, false, true},
      {&keyed, &clicked, false, true, true},
      {&clicked, &scrolled, false, true, false},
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
