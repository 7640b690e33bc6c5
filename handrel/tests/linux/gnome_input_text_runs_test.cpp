// How GNOME input types an announced text: pieces between Return and Tab
// typed by keys when every character has one, pasted whole at their first
// character otherwise; characters typed out of the announced order, and a
// paste the application did not take.

#include <gtest/gtest.h>

#include "platform/linux/gnome/input/text_runs.h"
#include "platform/linux/input/key_symbols.h"
#include "text/utf16.h"

namespace handrel::linux_desktop {
namespace {

using Kind = TextRuns::Step::Kind;

// ASCII has keys, nothing else does.
bool asciiOnly(char32_t c) { return c < 0x80; }

std::u32string u32(const std::string& utf8) { return codePointsOfUtf16(text::toUtf16(utf8)); }

struct Typed {
  std::string character;  // one key-down event's text
  Kind kind;
  std::string text;  // what is typed or pasted ("" for Pasted and Skip)
};

// Announces `announced`, then follows each character in order.
void expectSteps(const std::string& announced, const std::vector<Typed>& typed) {
  TextRuns runs;
  runs.announce(text::toUtf16(announced), asciiOnly);
  for (const Typed& t : typed) {
    SCOPED_TRACE(announced + " / " + t.character);
    const TextRuns::Step step = runs.follow(u32(t.character), asciiOnly);
    EXPECT_EQ(step.kind, t.kind);
    if (t.kind == Kind::Keys || t.kind == Kind::Paste) EXPECT_EQ(step.text, u32(t.text));
  }
}

TEST(GnomeTextRuns, PiecesWithACharacterWithoutAKeyArePastedWholeAtTheirFirstCharacter) {
  // The typing side sends "\n", "\r\n" and "\t" as keys of their own.
  expectSteps("ab😀c\nxy\r\n한 z\tq", {
      {"a", Kind::Paste, "ab😀c"}, {"b", Kind::Pasted, ""}, {"😀", Kind::Pasted, ""}, {"c", Kind::Pasted, ""},
      {"x", Kind::Keys, "x"}, {"y", Kind::Keys, "y"},
      {"한", Kind::Paste, "한 z"}, {" ", Kind::Pasted, ""}, {"z", Kind::Pasted, ""},
      {"q", Kind::Keys, "q"},
  });
  // A lone carriage return is a character of its piece; a cluster of several
  // code points is one character.
  expectSteps("a\rb 👍🏽", {{"a", Kind::Paste, "a\rb 👍🏽"}, {"\r", Kind::Pasted, ""}, {"👍🏽", Kind::Pasted, ""}});
  expectSteps("plain ascii", {{"p", Kind::Keys, "p"}, {"l", Kind::Keys, "l"}});
}

TEST(GnomeTextRuns, ThePastedPieceEndsAtItsLastCharacter) {
  TextRuns runs;
  runs.announce(text::toUtf16("😀a\nb😀"), asciiOnly);
  EXPECT_FALSE(runs.follow(u32("😀"), asciiOnly).endsPaste);
  EXPECT_TRUE(runs.follow(u32("a"), asciiOnly).endsPaste);
  EXPECT_FALSE(runs.follow(u32("b"), asciiOnly).endsPaste);
  EXPECT_TRUE(runs.follow(u32("😀"), asciiOnly).endsPaste);
  // A character pasted alone ends its paste.
  EXPECT_EQ(runs.follow(u32("é"), asciiOnly), (TextRuns::Step{Kind::Paste, U"é", true}));
  EXPECT_EQ(runs.follow(u32("x"), asciiOnly), (TextRuns::Step{Kind::Keys, U"x", false}));
}

TEST(GnomeTextRuns, CharactersOutsideTheAnnouncedTextStandAlone) {
  // Nothing announced, or typed out of order: each character on its own.
  expectSteps("", {{"a", Kind::Keys, "a"}, {"é", Kind::Paste, "é"}});
  expectSteps("abc", {{"é", Kind::Paste, "é"}, {"a", Kind::Keys, "a"}});
  // A character found further on skips what was not typed.
  expectSteps("ab\n😀d", {{"😀", Kind::Paste, "😀d"}, {"d", Kind::Pasted, ""}, {"a", Kind::Keys, "a"}});
  // A new announcement starts over.
  TextRuns runs;
  runs.announce(u"😀x", asciiOnly);
  EXPECT_EQ(runs.follow(u32("😀"), asciiOnly).kind, Kind::Paste);
  runs.announce(u"😀x", asciiOnly);
  EXPECT_EQ(runs.follow(u32("😀"), asciiOnly).kind, Kind::Paste);
}

TEST(GnomeTextRuns, AfterAPasteNobodyTookThePieceFallsBackToKeys) {
  TextRuns runs;
  runs.announce(text::toUtf16("a😀b\n😀c"), asciiOnly);
  EXPECT_EQ(runs.follow(u32("a"), asciiOnly).kind, Kind::Paste);
  runs.pasteFailed();
  EXPECT_EQ(runs.follow(u32("😀"), asciiOnly).kind, Kind::Skip);
  EXPECT_EQ(runs.follow(u32("b"), asciiOnly), (TextRuns::Step{Kind::Keys, U"b"}));
  // The next piece is pasted again.
  EXPECT_EQ(runs.follow(u32("😀"), asciiOnly), (TextRuns::Step{Kind::Paste, u32("😀c")}));
  EXPECT_EQ(runs.follow(u32("c"), asciiOnly).kind, Kind::Pasted);
  // A failure reported after a step that pasted nothing changes nothing.
  runs.pasteFailed();
  runs.announce(u"x😀", asciiOnly);
  EXPECT_EQ(runs.follow(u32("x"), asciiOnly).kind, Kind::Paste);
}

}  // namespace
}  // namespace handrel::linux_desktop
