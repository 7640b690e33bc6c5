// Input commands through handrel-sim: the replies, and the posted events as
// the events log of the scene records them, with their virtual times.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "wire_process.h"

namespace handrel {
namespace {

using testing::WireProcess;

// Gives each test its own log file: the test names path_ as "events_log" in its scene, the helper
// process writes there, and lines() reads it back.
class EventsLog : public ::testing::Test {
 protected:
  void SetUp() override {
    char path[] = "/tmp/handrel-events-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ::close(fd);
    // mkstemp has already created the file, so lines() finds an empty log, not a missing one, when
    // nothing was posted.
    path_ = path;
  }
  void TearDown() override { std::remove(path_.c_str()); }

  // Parses one JSON value per line. The test calls this while the helper is still running, so it
  // relies on events being in the file before the reply arrives.
  std::vector<Json> lines() const {
    std::vector<Json> out;
    std::ifstream in(path_);
    for (std::string line; std::getline(in, line);) out.push_back(Json::parse(line));
    return out;
  }

  std::string path_;
};

TEST_F(EventsLog, RecordsEveryEventWithItsVirtualTime) {
  WireProcess helper(Json{{"input", {{"events_log", path_}}}});
  EXPECT_EQ(helper.request(Json{{"cmd", "click"}, {"x", 10}, {"y", 20}, {"count", 2}, {"mods", {"cmd"}}, {"id", 1}}),
            (Json{{"ok", true}, {"id", 1}}));
  EXPECT_EQ(helper.request(Json{{"cmd", "type"}, {"text", "é\n"}, {"pid", 77}, {"id", 2}}),
            (Json{{"ok", true}, {"id", 2}}));
  EXPECT_EQ(helper.request(Json{{"cmd", "key"}, {"key", "nope"}, {"id", 3}}), (Json{{"ok", false}, {"id", 3}}));
  EXPECT_EQ(helper.request(Json{{"cmd", "scroll"}, {"x", 5}, {"y", 6}, {"dy", -2}, {"id", 4}}),
            (Json{{"ok", true}, {"id", 4}}));

  const auto log = lines();
  // Must stop the test on a mismatch, because the loop below indexes log by the positions of
  // expected.
  ASSERT_EQ(log.size(), 11u);  // the unknown key posted nothing
  // (time, type, click state, flags, pid) of each line.
  const std::vector<std::tuple<uint64_t, int, int, uint64_t, Json>> expected = {
      {0, 5, 0, 0, nullptr},            {60000, 1, 1, 0x100000, nullptr}, {95000, 2, 1, 0x100000, nullptr},
      {165000, 1, 2, 0x100000, nullptr}, {200000, 2, 2, 0x100000, nullptr},  // double click: 270 ms
      {270000, 10, 0, 0, 77},            {270000, 11, 0, 0, 77},              // é
      {282000, 10, 0, 0, 77},            {307000, 11, 0, 0, 77},              // return
      {357000, 5, 0, 0, nullptr},        {397000, 22, 0, 0, nullptr},         // scroll
  };
  // The commands share one running clock: the second release is at 200 ms, the click ends 70 ms
  // later, and the first key event of "type" is therefore stamped 270000.
  for (size_t k = 0; k < expected.size(); ++k) {
    const auto& [t, type, clickState, flags, pid] = expected[k];
    SCOPED_TRACE(log[k].dump());
    EXPECT_EQ(log[k]["t_us"], t);
    EXPECT_EQ(log[k]["type"], type);
    EXPECT_EQ(log[k]["click_state"], clickState);
    EXPECT_EQ(log[k]["flags"], flags);
    EXPECT_EQ(log[k]["pid"], pid);
    // An event carries either a tap or a pid: those aimed at pid 77 have a null tap, the others
    // tap 1.
    EXPECT_EQ(log[k]["tap"], pid.is_null() ? Json(1) : Json(nullptr));
  }
  // Positions follow the table above: 5 is the press for é, 7 the press for return, 10 the wheel
  // event. The newline goes out as key code 36 with empty text, while é travels as text.
  EXPECT_EQ(log[5]["unicode"], "é");
  EXPECT_EQ(log[7]["key_code"], 36);
  EXPECT_EQ(log[7]["unicode"], "");
  EXPECT_EQ(log[10]["wheels"], Json::array({-2, 0, 0}));
  EXPECT_EQ(log[10]["unit"], 1);
}

TEST_F(EventsLog, IdleTimesFollowVirtualTimeAndPostedEvents) {
  WireProcess helper(Json{{"input", {{"events_log", path_}, {"idle_seconds", {{"default", 50}, {"10", 1.5}}}}}});
  // The "10" entry overrides the default for "key" alone; "press" and "move" fall back to 50.
  EXPECT_EQ(helper.request(Json{{"cmd", "idle"}}), (Json{{"key", 1.5}, {"press", 50.0}, {"move", 50.0}, {"id", 0}}));
  helper.request(Json{{"cmd", "click"}, {"x", 1}, {"y", 1}});  // down at 60 ms, up at 95 ms, ends at 165 ms
  Json idle = helper.request(Json{{"cmd", "idle"}});
  // All three are taken at 165 ms. No key was posted, so "key" grows from 1.5 to 1.665; "press"
  // counts from the down at 60 ms (0.105), and "move" from the up at 95 ms (0.07), not from the
  // move at 0.
  EXPECT_NEAR(idle["key"].get<double>(), 1.665, 1e-9);
  EXPECT_NEAR(idle["press"].get<double>(), 0.105, 1e-9);
  EXPECT_NEAR(idle["move"].get<double>(), 0.07, 1e-9);
}

}  // namespace
}  // namespace handrel
