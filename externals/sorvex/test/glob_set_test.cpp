// Matching paths against glob sets: the dialect's rules, directory matches,
// and the lazily built automaton checked against a regex translation.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "scanner/glob_pattern.h"
#include "scanner/glob_set.h"

namespace sorvex::scanner {
namespace {

// Builds a set from pattern texts. A pattern that does not compile fails the test with its error
// and is left out, and the rest of the test still runs. EXPECT is used because the fatal ASSERT
// forms need a function returning void.
GlobSet SetOf(const std::vector<std::string>& patterns) {
  std::vector<Glob> globs;
  for (const std::string& p : patterns) {
    GlobCompileResult r = CompileGlob(p);
    EXPECT_TRUE(r.glob.has_value()) << r.error;
    if (r.glob) globs.push_back(std::move(*r.glob));
  }
  return GlobSet(globs);
}

struct MatchCase {
  const char* pattern;
  const char* path;
  bool matches;
};

class GlobMatchTest : public testing::TestWithParam<MatchCase> {};

// The set holds a single pattern, so a failing row concerns that pattern alone and not how
// patterns combine.
TEST_P(GlobMatchTest, MatchesTheWholePath) {
  const MatchCase& c = GetParam();
  GlobSet set = SetOf({c.pattern});
  EXPECT_EQ(set.Matches(c.path), c.matches) << "pattern '" << c.pattern << "' path '" << c.path << "'";
}

INSTANTIATE_TEST_SUITE_P(
    Table, GlobMatchTest,
    testing::Values(
        // Anchored at both ends, case-sensitive.
        MatchCase{"a.md", "a.md", true}, MatchCase{"a.md", "xa.md", false}, MatchCase{"a.md", "a.mdx", false},
        MatchCase{"a.md", "A.md", false}, MatchCase{"", "", true}, MatchCase{"", "a", false},
        // `*` and `?` stop at "/".
        MatchCase{"*.md", "a.md", true}, MatchCase{"*.md", "docs/a.md", false}, MatchCase{"*.md", ".md", true},
        MatchCase{"*", "", true}, MatchCase{"*", "a/b", false}, MatchCase{"a?c", "abc", true},
        MatchCase{"a?c", "a/c", false}, MatchCase{"a?c", "ac", false}, MatchCase{"?", "é", true},
        MatchCase{"?", "\xF0\x9F\x98\x80", true}, MatchCase{"??", "é", false},
        MatchCase{"*/*", "a/b", true}, MatchCase{"*/*", "a/b/c", false},
        // `**` as whole components.
        MatchCase{"**/x", "x", true}, MatchCase{"**/x", "a/b/x", true}, MatchCase{"**/x", "ax", false},
        MatchCase{"**/x", "a/x/b", false}, MatchCase{"x/**", "x/", true}, MatchCase{"x/**", "x/a/b", true},
        MatchCase{"x/**", "x", false}, MatchCase{"x/**", "xa/b", false}, MatchCase{"**", "", true},
        MatchCase{"**", "a/b/c", true}, MatchCase{"**/", "a/b", true}, MatchCase{"a/**/b", "a/b", true},
        MatchCase{"a/**/b", "a/x/y/b", true}, MatchCase{"a/**/b", "a/xb", false},
        MatchCase{"a/**/b", "ab", false}, MatchCase{"a/**/**/b", "a/b", true},
        MatchCase{"**/**/x", "x", true}, MatchCase{"**/node_modules/**", "node_modules/a", true},
        MatchCase{"**/node_modules/**", "a/node_modules/", true},
        MatchCase{"**/node_modules/**", "a/node_modules", false}, MatchCase{"**/*", "a/b.c", true},
        MatchCase{"**/*.md", "a.md", true}, MatchCase{"**/*.md", "x/y/a.md", true},
        // Classes: ranges, negation, literal ']' and '-', code points.
        MatchCase{"[abc]", "b", true}, MatchCase{"[abc]", "d", false}, MatchCase{"[a-c]x", "bx", true},
        MatchCase{"[!a-c]", "d", true}, MatchCase{"[!a-c]", "b", false}, MatchCase{"[^a-c]", "d", true},
        MatchCase{"[]]", "]", true}, MatchCase{"[!]]", "]", false}, MatchCase{"[a-]", "-", true},
        MatchCase{"[-a]", "-", true}, MatchCase{"[é-ü]", "ö", true}, MatchCase{"[é-ü]", "e", false},
        MatchCase{"[!a]", "/", true}, MatchCase{"a[/]b", "a/b", true}, MatchCase{"[\\]", "\\", true},
        MatchCase{"[[]", "[", true}, MatchCase{"[{]", "{", true},
        // Alternatives.
        MatchCase{"*.{md,txt}", "a.txt", true}, MatchCase{"*.{md,txt}", "a.pdf", false},
        MatchCase{"{a,b/c}", "b/c", true}, MatchCase{"x{,y}", "x", true}, MatchCase{"x{,y}", "xy", true},
        MatchCase{"x{}", "x", true}, MatchCase{"{**/a,b}", "q/r/a", true}, MatchCase{"a,b", "a,b", true},
        MatchCase{"{a/**/b,c}", "a/q/b", true},
        // `**` at an alternative's start or end.
        MatchCase{"{**/src/**,foo}", "abc/src/bar", true}, MatchCase{"{**/src/**,foo}", "foo", true},
        MatchCase{"{**/src/**,foo}", "src/", true}, MatchCase{"{**/src/**,foo}", "src", false},
        MatchCase{"{**/src/**,foo}", "abc/srcx/bar", false}, MatchCase{"{a/**,b}", "a/x/y", true},
        MatchCase{"{a/**,b}", "a", false}, MatchCase{"{a/**,b}", "b/x", false}, MatchCase{"{**}", "a/b", true},
        MatchCase{"x/{**,b}", "x/p/q", true}, MatchCase{"x/{**,b}", "y/p", false},
        MatchCase{"{a/**}.md", "a/x/y.md", true}, MatchCase{"a{**/b,c}", "ab", true},
        MatchCase{"a{**/b,c}", "aq/r/b", true},
        // Escapes.
        MatchCase{"\\*", "*", true}, MatchCase{"\\*", "a", false}, MatchCase{"\\[a]", "[a]", true},
        MatchCase{"a\\\\b", "a\\b", true}, MatchCase{"\\{a,b\\}", "{a,b}", true}));

TEST(GlobSetTest, AnyPatternOfTheSetMatches) {
  GlobSet set = SetOf({"*.md", "docs/**", "**/.git"});
  EXPECT_TRUE(set.Matches("a.md"));
  EXPECT_TRUE(set.Matches("docs/x/y.pdf"));
  EXPECT_TRUE(set.Matches("a/b/.git"));
  EXPECT_FALSE(set.Matches("a/b.md"));
  // A set without patterns matches nothing, not even the empty path, unlike a set holding the
  // empty pattern.
  GlobSet none({});
  EXPECT_FALSE(none.Matches(""));
  EXPECT_FALSE(none.Matches("a"));
}

TEST(GlobSetTest, DirectoryMatchTriesTheTrailingSlash) {
  GlobSet set = SetOf({"**/.git", "vendor/**"});
  EXPECT_EQ(set.MatchDirectory("a/.git"), GlobSet::DirectoryMatch::kExact);
  EXPECT_EQ(set.MatchDirectory("vendor"), GlobSet::DirectoryMatch::kTrailingSlash);
  EXPECT_EQ(set.MatchDirectory("vendor/x"), GlobSet::DirectoryMatch::kExact);
  EXPECT_EQ(set.MatchDirectory("src"), GlobSet::DirectoryMatch::kNone);
}

// --- The automaton against std::regex, on random patterns and paths --------

std::string RegexOf(const std::vector<GlobToken>& tokens);

// Writes each character as a hex escape, so "." becomes \x2e and has no special meaning in the
// regex. Two digits are enough because the random pieces are ASCII.
std::string RegexChar(char32_t c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned>(c));
  return buf;
}

std::string RegexOf(const GlobToken& t) {
  using Kind = GlobToken::Kind;
  switch (t.kind) {
    case Kind::kLiteral: return RegexChar(t.ch);
    case Kind::kAnyChar: return "[^/]";
    case Kind::kStar: return "[^/]*";
    case Kind::kEverything: return "[\\s\\S]*";
    case Kind::kRecursivePrefix: return "(?:/?|[\\s\\S]*/)";
    case Kind::kRecursiveSuffix: return "/[\\s\\S]*";
    case Kind::kRecursiveMiddle: return "(?:/|/[\\s\\S]*/)";
    case Kind::kClass: {
      std::string re = t.negated ? "[^" : "[";
      // Every range is written with both ends, so one whose ends are equal comes out like
      // \x61-\x61, which is still valid.
      for (const auto& [a, b] : t.ranges) re += RegexChar(a) + "-" + RegexChar(b);
      return re + "]";
    }
    case Kind::kAlternatives: {
      std::string re = "(?:";
      // The group keeps each "|" local to its own alternatives. An empty alternative stays empty:
      // "{,/}" becomes (?:|\x2f).
      for (size_t i = 0; i < t.alternatives.size(); ++i) re += (i ? "|" : "") + RegexOf(t.alternatives[i]);
      return re + ")";
    }
  }
  return "";
}

std::string RegexOf(const std::vector<GlobToken>& tokens) {
  std::string re;
  for (const GlobToken& t : tokens) re += RegexOf(t);
  return re;
}

TEST(GlobSetTest, AgreesWithARegexTranslationOnRandomInput) {
  // A fixed seed makes each run try the same patterns and paths, so a failure can be repeated. The
  // numbers are reduced with % because the standard fixes the output of mt19937 but not that of
  // its distributions.
  std::mt19937 rng(20240611);
  const std::vector<std::string> pieces = {"a", "b", ".", "/", "?", "*", "[ab]", "[!a]", "[a-b.]", "{a,b*}", "{,/}",
                                           "**/", "/**/", "/**", "{**,a}", "{b/**,/**}", "{**/a,b}"};
  const std::string alphabet = "ab/.";
  for (int round = 0; round < 300; ++round) {
    std::vector<Glob> globs;
    std::vector<std::regex> regexes;
    const int count = 1 + static_cast<int>(rng() % 3);
    while (static_cast<int>(globs.size()) < count) {
      std::string pattern;
      const int length = static_cast<int>(rng() % 6);
      for (int i = 0; i < length; ++i) pattern += pieces[rng() % pieces.size()];
      GlobCompileResult r = CompileGlob(pattern);
      if (!r.glob) continue;
      // The regex is built from the compiled tokens, so this test compares matching; parsing is
      // covered by the tables. It must come before the glob is moved away on the next line.
      regexes.emplace_back(RegexOf(r.glob->tokens), std::regex::ECMAScript);
      globs.push_back(std::move(*r.glob));
    }
    GlobSet set(globs);
    for (int n = 0; n < 60; ++n) {
      std::string path;
      const int length = static_cast<int>(rng() % 9);
      for (int i = 0; i < length; ++i) path += alphabet[rng() % alphabet.size()];
      bool expected = false;
      // A set matches when at least one of its patterns does, so the separate regexes are joined
      // with "or".
      for (const std::regex& re : regexes) expected = expected || std::regex_match(path, re);
      std::string patterns;
      for (const Glob& g : globs) patterns += "'" + g.pattern + "' ";
      ASSERT_EQ(set.Matches(path), expected) << "patterns " << patterns << "path '" << path << "'";
      if (path.find('/') == std::string::npos) {
        // Run("") gives the state before any input, so resuming from it with the whole name must
        // agree with Matches.
        ASSERT_EQ(set.MatchesNameFrom(set.Run(""), path), expected) << "patterns " << patterns << "name '" << path << "'";
      }
      // In two parts, split after each "/", as the files of a directory are.
      for (size_t cut = path.find('/'); cut != std::string::npos; cut = path.find('/', cut + 1)) {
        // The prefix keeps its "/": "a/b." is cut at 1 into "a/" and "b.". The state is used at
        // once, before other matching could make it stale.
        const GlobSet::State state = set.Run(path.substr(0, cut + 1));
        ASSERT_TRUE(set.Valid(state));
        const std::string rest = path.substr(cut + 1);
        ASSERT_EQ(set.MatchesFrom(state, rest), expected)
            << "patterns " << patterns << "path '" << path << "' split after " << cut;
        // With several slashes the rest may still contain one, and then it is not a plain file
        // name, so the name form is skipped.
        if (rest.find('/') == std::string::npos) {
          ASSERT_EQ(set.MatchesNameFrom(state, rest), expected)
              << "patterns " << patterns << "path '" << path << "' name after " << cut;
        }
      }
    }
  }
}

TEST(GlobSetTest, StaysCorrectWhenTheStateCacheStartsOver) {
  // "*a" followed by twelve single characters needs thousands of
  // deterministic states, more than the cache keeps.
  const std::string pattern = "*a????????????";
  // To match, the 13th character from the end must be "a". A deterministic automaton must
  // therefore remember which of the last 13 characters were "a", which takes up to 2^13 = 8192
  // states.
  GlobSet set = SetOf({pattern});
  const std::regex re("[^/]*a[^/]{12}");
  std::mt19937 rng(7);
  // A state kept across the restart goes stale; until then it resumes.
  const GlobSet::State kept = set.Run("ab");
  bool went_stale = false;
  for (int n = 0; n < 3000; ++n) {
    std::string path;
    // With 40 characters it is path[27], followed by exactly 12 more, that decides the match.
    // Random input leads to ever new states and so fills the cache.
    for (int i = 0; i < 40; ++i) path += (rng() & 1) ? 'a' : 'b';
    ASSERT_EQ(set.Matches(path), std::regex_match(path, re)) << path;
    // Validity is asked before every resume, because a stale state must not be used; from then on
    // only whole paths are compared.
    if (!set.Valid(kept)) {
      went_stale = true;
    } else {
      // The kept state has already consumed "ab", so the regex is given that prefix as well.
      ASSERT_EQ(set.MatchesFrom(kept, path), std::regex_match("ab" + path, re)) << path;
    }
  }
  // Without this check the test could pass although the cache never started over.
  EXPECT_TRUE(went_stale);
}

}  // namespace
}  // namespace sorvex::scanner
