// The key table, the modifier vocabulary, grapheme clusters and idle times.

#include <gtest/gtest.h>

#include "input/graphemes.h"
#include "input/key_table.h"
#include "sim_harness.h"

namespace handrel {
namespace {

// The table is compared as a whole, so a missing name, an extra name and a changed code fail
// alike. The 75 names give 73 codes, because return and enter share 36 and delete and backspace
// share 51.
TEST(KeyTable, HoldsExactlyTheSeventyFiveNamesOfTheUsLayout) {
  const std::map<std::string, uint16_t> expected = {
      {"return", 36}, {"enter", 36}, {"tab", 48}, {"space", 49}, {"delete", 51}, {"backspace", 51},
      {"escape", 53}, {"forwarddelete", 117}, {"left", 123}, {"right", 124}, {"down", 125}, {"up", 126},
      {"home", 115}, {"end", 119}, {"pageup", 116}, {"pagedown", 121},
      {"a", 0}, {"s", 1}, {"d", 2}, {"f", 3}, {"h", 4}, {"g", 5}, {"z", 6}, {"x", 7}, {"c", 8}, {"v", 9},
      {"b", 11}, {"q", 12}, {"w", 13}, {"e", 14}, {"r", 15}, {"y", 16}, {"t", 17}, {"o", 31}, {"u", 32},
      {"i", 34}, {"p", 35}, {"l", 37}, {"j", 38}, {"k", 40}, {"n", 45}, {"m", 46},
      {"1", 18}, {"2", 19}, {"3", 20}, {"4", 21}, {"5", 23}, {"6", 22}, {"7", 26}, {"8", 28}, {"9", 25}, {"0", 29},
      {"=", 24}, {"-", 27}, {"]", 30}, {"[", 33}, {"'", 39}, {";", 41}, {"\\", 42}, {",", 43}, {"/", 44},
      {".", 47}, {"`", 50},
      {"f1", 122}, {"f2", 120}, {"f3", 99}, {"f4", 118}, {"f5", 96}, {"f6", 97}, {"f7", 98}, {"f8", 100},
      {"f9", 101}, {"f10", 109}, {"f11", 103}, {"f12", 111},
  };
  // A map silently drops a repeated key, so the count catches a name entered twice in the list
  // above.
  ASSERT_EQ(expected.size(), 75u);
  EXPECT_EQ(keyCodes(), expected);
}

TEST(ModifierFlags, OrsTheKnownNamesAndIgnoresTheRest) {
  // The masks are joined with OR, so order and repeats do not matter: cmd 0x100000 with shift
  // 0x20000 gives 0x120000. Matching is exact, which is why "Cmd" and " cmd" yield 0.
  const std::pair<std::vector<std::string>, uint64_t> cases[] = {
      {{}, 0},
      {{"cmd"}, 0x100000},
      {{"ctrl"}, 0x40000},
      {{"option"}, 0x80000},
      {{"shift"}, 0x20000},
      {{"cmd", "shift", "cmd"}, 0x120000},
      {{"alt", "command", "control", "fn", "Cmd", " cmd"}, 0},
      {{"shift", "option", "ctrl", "cmd"}, 0x1E0000},
  };
  for (const auto& [names, mask] : cases) EXPECT_EQ(modifierFlags(names), mask) << ::testing::PrintToString(names);
}

TEST(Graphemes, SplitsIntoExtendedClusters) {
  // A combining mark joins the character before it, but not an invalid byte: after \xFF it becomes
  // a cluster of its own. CR LF stays together, while a CR followed by another CR ends its
  // cluster.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"", {}},
      {"ab", {"a", "b"}},
      {"\r\n\r\r\n\n", {"\r\n", "\r", "\r\n", "\n"}},
      {"e\xCC\x81x", {"e\xCC\x81", "x"}},
      {"👨‍👩‍👧🇰🇷🇯🇵", {"👨‍👩‍👧", "🇰🇷", "🇯🇵"}},
      {"a\xFF\xCC\x81" "b", {"a", "\xFF", "\xCC\x81", "b"}},  // an invalid byte stands alone
      {"\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB한", {"\xE1\x84\x92\xE1\x85\xA1\xE1\x86\xAB", "한"}},
  };
  for (const auto& [text, clusters] : cases) {
    auto got = input::graphemeClusters(text);
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.end()), clusters) << ::testing::PrintToString(text);
  }
}

TEST(Idle, ReportsThreeGroupsAndPostingResetsThem) {
  testing::SimHarness h(Json::parse(R"({"input": {"idle_seconds": {"default": 100, "10": 5, "11": 7, "25": 2}}})"));
  auto idle = [&] {
    Json reply = h.call(Json{{"cmd", "idle"}});
    // The id is dropped so that the comparisons below cover exactly the three groups.
    reply.erase("id");
    return reply;
  };
  EXPECT_EQ(idle(), (Json{{"key", 5.0}, {"press", 2.0}, {"move", 7.0}}));

  h.call(Json{{"cmd", "move_mouse"}, {"x", 1}, {"y", 1}});  // plain moves count nowhere
  h.desktop().clock.advanceMicros(1'000'000);
  EXPECT_EQ(idle(), (Json{{"key", 6.0}, {"press", 3.0}, {"move", 8.0}}));

  h.call(Json{{"cmd", "key"}, {"key", "a"}});  // down at 1.0 s, up at 1.025 s, done at 1.075 s
  // The clock stands at 1.075 s. Here key counts from the down event (1.075 - 1.0) and move from
  // the up event (1.075 - 1.025), while press, reset by neither, grows from 3.0 by 0.075.
  EXPECT_EQ(idle(), (Json{{"key", 0.075}, {"press", 3.075}, {"move", 0.05}}));

  h.call(Json{{"cmd", "scroll"}});  // wheel at 1.115 s
  Json afterScroll = idle();
  EXPECT_EQ(afterScroll["press"], 0.0);
  // The key group was last reset at 1.0 s, and the scroll leaves the clock at 1.115 s. The
  // comparison allows for rounding in that difference.
  EXPECT_DOUBLE_EQ(afterScroll["key"].get<double>(), 0.115);
}

}  // namespace
}  // namespace handrel
