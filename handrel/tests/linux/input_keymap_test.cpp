// The bookkeeping of spare keycodes for typing: which characters a keymap
// change maps, which keycodes it reuses, and the text announced ahead.

#include <gtest/gtest.h>

#include <set>

#include "platform/linux/input/spare_key_ring.h"
#include "platform/linux/input/text_lookahead.h"

namespace handrel::x11 {
namespace {

KeySymbol sym(char32_t c) { return *keySymbolOfCodePoint(c); }

std::vector<KeySymbol> syms(std::u32string_view text) {
  std::vector<KeySymbol> out;
  for (char32_t c : text) out.push_back(sym(c));
  return out;
}

// A ring of spare keycodes 100, 101, ... with a clock the test moves.
struct RingFixture : ::testing::Test {
  SpareKeyRing ring;
  double now = 10;

  void SetUp() override {
    std::vector<uint8_t> spare;
    for (uint8_t k = 100; k < 100 + kMaxPerChange + 3; ++k) spare.push_back(k);
    ring.reset(spare);
  }
  // Plans and commits a change for the text; returns the plan.
  std::vector<SpareAssignment> map(std::u32string_view text) {
    auto plan = ring.plan(syms(text));
    ring.commit(plan, now);
    return plan;
  }
  void type(char32_t c) {
    now += 0.012;
    ring.pressed(*ring.keycodeOf(sym(c)), now);
    ring.released(*ring.keycodeOf(sym(c)));
  }
};

TEST_F(RingFixture, MapsEachMissingCharacterOnceOnFreeKeycodesFirst) {
  EXPECT_EQ(map(U"한글"), (std::vector<SpareAssignment>{{100, sym(U'한')}, {101, sym(U'글')}}));
  EXPECT_EQ(ring.keycodeOf(sym(U'글')), 101);
  EXPECT_FALSE(ring.keycodeOf(sym(U'x')));
  // Already mapped characters are left where they are.
  EXPECT_EQ(map(U"글한말"), (std::vector<SpareAssignment>{{102, sym(U'말')}}));
  EXPECT_TRUE(map(U"말한").empty());
  EXPECT_EQ(ring.mappedKeycodes(), (std::vector<uint8_t>{100, 101, 102}));
}

TEST_F(RingFixture, OneChangeMapsAtMostSixteen) {
  std::u32string many;
  for (char32_t c = 0xac00; c < 0xac00 + 40; ++c) many.push_back(c);
  auto plan = map(many);
  ASSERT_EQ(plan.size(), kMaxPerChange);
  EXPECT_EQ(plan.back().symbol, sym(0xac00 + kMaxPerChange - 1));
}

TEST_F(RingFixture, ReusesTheLeastRecentlyUsedKeycodesButNeverHeldOrWantedOnes) {
  std::u32string first;
  for (char32_t c = 0xac00; c < 0xac00 + ring.capacity(); ++c) first.push_back(c);
  map(first.substr(0, kMaxPerChange));
  map(first.substr(kMaxPerChange));  // the ring is full now
  for (char32_t c : first) type(c);
  // Used again lately: the first two; held down: the third.
  type(first[0]);
  type(first[1]);
  now += 0.012;
  ring.pressed(*ring.keycodeOf(sym(first[2])), now);
  EXPECT_TRUE(ring.anyHeld());

  // A wanted symbol that is mapped already keeps its keycode.
  auto plan = ring.plan({sym(first[5]), sym(U'말'), sym(U'글')});
  std::set<uint8_t> reused;
  for (const auto& a : plan) reused.insert(a.keycode);
  EXPECT_EQ(plan.size(), 2u);
  EXPECT_EQ(reused, (std::set<uint8_t>{*ring.keycodeOf(sym(first[3])), *ring.keycodeOf(sym(first[4]))}));
  // The newest press among the reused keycodes tells how long to let them rest.
  EXPECT_NEAR(*ring.lastPressAmong(plan), 10 + 0.012 * 5, 1e-9);
  EXPECT_NEAR(*ring.lastPressAmong({{*ring.keycodeOf(sym(first[0])), 0}}), 10 + 0.012 * 20, 1e-9);
}

TEST_F(RingFixture, NothingIsPlannedWhenEveryKeycodeIsHeld) {
  ring.reset({7});
  map(U"가");
  ring.pressed(7, now);
  EXPECT_TRUE(ring.plan(syms(U"나")).empty());
  ring.released(7);
  EXPECT_EQ(ring.plan(syms(U"나")), (std::vector<SpareAssignment>{{7, sym(U'나')}}));
  ring.reset({});
  EXPECT_TRUE(ring.plan(syms(U"나")).empty());
  EXPECT_FALSE(ring.lastPressAmong({}));
}

TEST(SymbolsToMap, TheTypedCharacterFirstThenWhatComesWithoutRepeatsOrKnownKeys) {
  auto ascii = [](KeySymbol s) { return s < 0x80; };
  EXPECT_EQ(symbolsToMap(U"한", U"a한글 😀글é", ascii), syms(U"한글😀é"));
  EXPECT_EQ(symbolsToMap(U"e\u0301", U"", ascii), syms(U"\u0301"));
  // A character that has its key waits: no change is due before one lacks it.
  EXPECT_TRUE(symbolsToMap(U"ab", U"cd", ascii).empty());
  EXPECT_TRUE(symbolsToMap(U"a", U"한글", ascii).empty());
  // Control characters without a keysym are skipped.
  EXPECT_EQ(symbolsToMap(std::u32string{0x07, U'가'}, U"", ascii), syms(U"가"));
  std::u32string many;
  for (char32_t c = 0xac00; c < 0xac00 + 30; ++c) many.push_back(c);
  auto symbols = symbolsToMap(U"😀", many, ascii);
  ASSERT_EQ(symbols.size(), kMaxPerChange);
  EXPECT_EQ(symbols.front(), sym(U'😀'));
  EXPECT_EQ(symbols.back(), sym(0xac00 + kMaxPerChange - 2));
}

TEST(TextLookahead, FollowsTypedCharactersThroughTheAnnouncedText) {
  TextLookahead ahead;
  EXPECT_TRUE(ahead.follow(U"a").empty());  // nothing announced
  ahead.announce(u"가a\n👍🏽나e\u0301");
  EXPECT_EQ(ahead.follow(U"가"), U"a\n👍🏽나e\u0301");
  EXPECT_EQ(ahead.follow(U"a"), U"\n👍🏽나e\u0301");
  // The line feed went as a key, not as text: skipped over.
  EXPECT_EQ(ahead.follow(U"👍🏽"), U"나e\u0301");
  // Not in the text: nothing ahead, the place stays.
  EXPECT_TRUE(ahead.follow(U"z").empty());
  EXPECT_EQ(ahead.follow(U"나"), U"e\u0301");
  EXPECT_EQ(ahead.follow(U"e\u0301"), U"");
  EXPECT_TRUE(ahead.follow(U"e").empty());
  ahead.announce(u"xy");
  EXPECT_EQ(ahead.follow(U"x"), U"y");
}

TEST(TextLookahead, LooksOnlyAShortWayPastTheCurrentPlace) {
  TextLookahead ahead;
  std::u16string text(1000, u'a');
  text += u"b!";
  ahead.announce(text);
  EXPECT_TRUE(ahead.follow(U"b").empty());
  EXPECT_EQ(ahead.follow(U"a").size(), 1001u);
}

}  // namespace
}  // namespace handrel::x11
