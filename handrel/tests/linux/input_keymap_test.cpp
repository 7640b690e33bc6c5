// The bookkeeping of spare keycodes for typing: which characters a keymap
// change maps, which keycodes it reuses, and the text announced ahead.

#include <gtest/gtest.h>

#include <set>

#include "platform/linux/input/spare_key_ring.h"
#include "platform/linux/input/text_lookahead.h"

namespace handrel::linux_desktop {
namespace {

KeySymbol sym(char32_t c) { return *keySymbolOfCodePoint(c); }

std::vector<KeySymbol> syms(std::u32string_view text) {
  std::vector<KeySymbol> out;
  for (char32_t c : text) out.push_back(sym(c));
  return out;
}

// A ring of 19 spare keycodes 100, 101, ... (38 places) with a clock the
// test moves.
struct RingFixture : ::testing::Test {
  SpareKeyRing ring;
  double now = 10;

  void SetUp() override {
    std::vector<uint8_t> spare;
    for (uint8_t k = 100; k < 119; ++k) spare.push_back(k);
    ring.reset(spare);
  }
  SparePlace place(char32_t c) const { return *ring.placeOf(sym(c)); }
  // Plans and commits a change for the text; returns the plan.
  std::vector<SpareAssignment> map(std::u32string_view text) {
    auto plan = ring.plan(syms(text));
    ring.commit(plan, now);
    return plan;
  }
  void type(char32_t c) {
    now += 0.012;
    ring.pressed(place(c), now);
    ring.released(place(c));
  }
  static std::u32string syllables(size_t count, char32_t first = 0xac00) {
    std::u32string out;
    for (size_t i = 0; i < count; ++i) out.push_back(first + static_cast<char32_t>(i));
    return out;
  }
};

TEST_F(RingFixture, MapsEachMissingCharacterOnceOnFreePlainLevelsFirst) {
  EXPECT_EQ(map(U"한글"), (std::vector<SpareAssignment>{{{100, 0}, sym(U'한')}, {{101, 0}, sym(U'글')}}));
  EXPECT_EQ(place(U'글'), (SparePlace{101, 0}));
  EXPECT_FALSE(ring.placeOf(sym(U'x')));
  // Already mapped characters are left where they are.
  EXPECT_EQ(map(U"글한말"), (std::vector<SpareAssignment>{{{102, 0}, sym(U'말')}}));
  EXPECT_TRUE(map(U"말한").empty());
  EXPECT_EQ(ring.mappedKeycodes(), (std::vector<uint8_t>{100, 101, 102}));
  // Once the plain levels are taken, the shifted ones.
  map(syllables(16, 0xb000));
  EXPECT_EQ(ring.plan(syms(U"😀")), (std::vector<SpareAssignment>{{{100, 1}, sym(U'😀')}}));
}

TEST_F(RingFixture, OneChangeMapsAtMostThirtyTwo) {
  EXPECT_EQ(ring.capacity(), 38u);
  auto plan = map(syllables(50));
  ASSERT_EQ(plan.size(), kMaxPerChange);
  EXPECT_EQ(plan.back().symbol, sym(0xac00 + kMaxPerChange - 1));
  EXPECT_EQ(plan.back().place, (SparePlace{100 + kMaxPerChange - 1 - 19, 1}));
}

TEST_F(RingFixture, ChangesCarryBothLevelsOfEveryKeyTheyTouch) {
  map(syllables(19));  // every plain level
  const auto plan = ring.plan(syms(U"😀👍"));
  ASSERT_EQ(plan.size(), 2u);
  EXPECT_EQ(ring.contentAfter(plan), (std::vector<SpareKeyContent>{{100, {sym(0xac00), sym(U'😀')}},
                                                                   {101, {sym(0xac01), sym(U'👍')}}}));
  ring.commit(plan, now);
  map(syllables(17, 0xb000));  // every place is taken now
  // Reusing the plain level of a key keeps its shifted one.
  for (char32_t c : syllables(19)) type(c);
  for (char32_t c : U"😀👍") type(c);
  for (char32_t c : syllables(17, 0xb000)) type(c);
  const auto next = ring.plan(syms(U"말글"));
  EXPECT_EQ(ring.contentAfter(next), (std::vector<SpareKeyContent>{{100, {sym(U'말'), sym(U'😀')}},
                                                                   {101, {sym(U'글'), sym(U'👍')}}}));
}

TEST_F(RingFixture, ReusesTheLeastRecentlyUsedPlacesButNeverHeldOrWantedOnes) {
  const std::u32string first = syllables(ring.capacity());
  map(first.substr(0, kMaxPerChange));
  map(first.substr(kMaxPerChange));  // every place is taken now
  for (char32_t c : first) type(c);
  // Used again lately: the first two; held down: the third.
  type(first[0]);
  type(first[1]);
  now += 0.012;
  ring.pressed(place(first[2]), now);
  EXPECT_TRUE(ring.anyHeld());

  // A wanted symbol that is mapped already keeps its place.
  auto plan = ring.plan({sym(first[5]), sym(U'말'), sym(U'글')});
  std::vector<SparePlace> reused;
  for (const auto& a : plan) reused.push_back(a.place);
  EXPECT_EQ(reused, (std::vector<SparePlace>{place(first[3]), place(first[4])}));
  // The newest press among the reused places tells how long to let them rest.
  EXPECT_NEAR(*ring.lastPressAmong(plan), 10 + 0.012 * 5, 1e-9);
  EXPECT_NEAR(*ring.lastPressAmong({{place(first[0]), 0}}), 10 + 0.012 * 39, 1e-9);
}

TEST_F(RingFixture, NothingIsPlannedWhenEveryPlaceIsHeld) {
  ring.reset({7});
  map(U"가나");
  ring.pressed({7, 0}, now);
  ring.pressed({7, 1}, now);
  EXPECT_TRUE(ring.plan(syms(U"다")).empty());
  ring.released({7, 1});
  EXPECT_EQ(ring.plan(syms(U"다")), (std::vector<SpareAssignment>{{{7, 1}, sym(U'다')}}));
  ring.reset({});
  EXPECT_TRUE(ring.plan(syms(U"다")).empty());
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
  for (char32_t c = 0xac00; c < 0xac00 + 40; ++c) many.push_back(c);
  auto symbols = symbolsToMap(U"😀", many, ascii);
  ASSERT_EQ(symbols.size(), kMaxPerChange);
  EXPECT_EQ(symbols.front(), sym(U'😀'));
  EXPECT_EQ(symbols.back(), sym(0xac00 + kMaxPerChange - 2));
}

TEST(TextLookahead, FollowsTypedCharactersThroughTheAnnouncedText) {
  using Ahead = std::optional<std::u32string_view>;
  TextLookahead ahead;
  EXPECT_EQ(ahead.follow(U"a"), Ahead());  // nothing announced
  ahead.announce(u"가a\n👍🏽나e\u0301");
  EXPECT_EQ(ahead.follow(U"가"), Ahead(U"a\n👍🏽나e\u0301"));
  EXPECT_EQ(ahead.follow(U"a"), Ahead(U"\n👍🏽나e\u0301"));
  // The line feed went as a key, not as text: skipped over.
  EXPECT_EQ(ahead.follow(U"👍🏽"), Ahead(U"나e\u0301"));
  // Not in the text: nothing known ahead, the place stays.
  EXPECT_EQ(ahead.follow(U"z"), Ahead());
  EXPECT_EQ(ahead.follow(U"나"), Ahead(U"e\u0301"));
  EXPECT_EQ(ahead.follow(U"e\u0301"), Ahead(U""));
  EXPECT_EQ(ahead.follow(U"e"), Ahead());
  ahead.announce(u"xy");
  EXPECT_EQ(ahead.follow(U"x"), Ahead(U"y"));
}

TEST(TextLookahead, LooksOnlyAShortWayPastTheCurrentPlace) {
  TextLookahead ahead;
  std::u16string text(1000, u'a');
  text += u"b!";
  ahead.announce(text);
  EXPECT_FALSE(ahead.follow(U"b"));
  EXPECT_EQ(ahead.follow(U"a")->size(), 1001u);
}

}  // namespace
}  // namespace handrel::linux_desktop
