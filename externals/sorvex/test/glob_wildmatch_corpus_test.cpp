// Cases taken from the semantics of git's wildmatch test table, read in its
// path-name mode (where `*` and `?` do not match "/"). Only cases whose
// meaning is the same in this dialect are in the first table; the second
// lists where the dialects part, with this dialect's answer:
//   - git lets a backslash escape inside a class; here it is a literal;
//   - git's classes never match "/" in path-name mode; here a class that
//     contains "/" (or a negated one) does;
//   - git accepts `**` inside a component (as `*` or across "/"), and a
//     trailing backslash as a non-matching pattern; here both are faults;
//   - git knows POSIX classes such as [[:digit:]]; here "[[:digit]" is a
//     class of the characters "[:digt";
//   - after a range, "-x" extends that range here ("[a-e-n]" is "[a-n]").
#include <gtest/gtest.h>

#include <string>

#include "scanner/glob_pattern.h"
#include "scanner/glob_set.h"

namespace sorvex::scanner {
namespace {

struct CorpusCase {
  const char* path;
  const char* pattern;
  int matches;  // 1 match, 0 no match, -1 the pattern is a fault
};

void Check(const CorpusCase& c) {
  GlobCompileResult r = CompileGlob(c.pattern);
  if (c.matches < 0) {
    EXPECT_FALSE(r.glob.has_value()) << "pattern '" << c.pattern << "' should not compile";
    return;
  }
  ASSERT_TRUE(r.glob.has_value()) << r.error;
  GlobSet set({*r.glob});
  EXPECT_EQ(set.Matches(c.path), c.matches == 1) << "pattern '" << c.pattern << "' path '" << c.path << "'";
}

class WildmatchAgreeingTest : public testing::TestWithParam<CorpusCase> {};
TEST_P(WildmatchAgreeingTest, MatchesAsGitDoes) { Check(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Corpus, WildmatchAgreeingTest,
    testing::Values(
        // Basic wildmatch features.
        CorpusCase{"foo", "foo", 1}, CorpusCase{"foo", "bar", 0}, CorpusCase{"", "", 1},
        CorpusCase{"foo", "???", 1}, CorpusCase{"foo", "??", 0}, CorpusCase{"foo", "*", 1},
        CorpusCase{"foo", "f*", 1}, CorpusCase{"foo", "*f", 0}, CorpusCase{"foo", "*foo*", 1},
        CorpusCase{"foobar", "*ob*a*r*", 1}, CorpusCase{"aaaaaaabababab", "*ab", 1},
        CorpusCase{"foo*", "foo\\*", 1}, CorpusCase{"foobar", "foo\\*bar", 0}, CorpusCase{"f\\oo", "f\\\\oo", 1},
        CorpusCase{"ball", "*[al]?", 1}, CorpusCase{"ten", "[ten]", 0}, CorpusCase{"ten", "t[a-g]n", 1},
        CorpusCase{"ten", "t[!a-g]n", 0}, CorpusCase{"ton", "t[!a-g]n", 1}, CorpusCase{"ton", "t[^a-g]n", 1},
        CorpusCase{"a]b", "a[]]b", 1}, CorpusCase{"a-b", "a[]-]b", 1}, CorpusCase{"a]b", "a[]-]b", 1},
        CorpusCase{"aab", "a[]-]b", 0}, CorpusCase{"aab", "a[]a-]b", 1}, CorpusCase{"]", "]", 1},
        // Slash matching.
        CorpusCase{"foo/baz/bar", "foo*bar", 0}, CorpusCase{"foo/baz/bar", "foo/**/bar", 1},
        CorpusCase{"foo/baz/bar", "foo/**/**/bar", 1}, CorpusCase{"foo/b/a/z/bar", "foo/**/bar", 1},
        CorpusCase{"foo/b/a/z/bar", "foo/**/**/bar", 1}, CorpusCase{"foo/bar", "foo/**/bar", 1},
        CorpusCase{"foo/bar", "foo/**/**/bar", 1}, CorpusCase{"foo/bar", "foo?bar", 0},
        CorpusCase{"foo-bar", "f[^eiu][^eiu][^eiu][^eiu][^eiu]r", 1}, CorpusCase{"foo", "**/foo", 1},
        CorpusCase{"XXX/foo", "**/foo", 1}, CorpusCase{"bar/baz/foo", "**/foo", 1},
        CorpusCase{"bar/baz/foo", "*/foo", 0}, CorpusCase{"foo/bar/baz", "**/bar*", 0},
        CorpusCase{"deep/foo/bar/baz", "**/bar/*", 1}, CorpusCase{"deep/foo/bar/baz/", "**/bar/*", 0},
        CorpusCase{"deep/foo/bar/baz/", "**/bar/**", 1}, CorpusCase{"deep/foo/bar", "**/bar/*", 0},
        CorpusCase{"deep/foo/bar/", "**/bar/**", 1}, CorpusCase{"foo/bar/baz/x", "*/bar/**", 1},
        CorpusCase{"deep/foo/bar/baz/x", "*/bar/**", 0}, CorpusCase{"deep/foo/bar/baz/x", "**/bar/*/*", 1},
        // Various additional cases.
        CorpusCase{"acrt", "a[c-c]st", 0}, CorpusCase{"acrt", "a[c-c]rt", 1}, CorpusCase{"]", "[!]-]", 0},
        CorpusCase{"a", "[!]-]", 1}, CorpusCase{"XXX/\\", "*/\\\\", 1}, CorpusCase{"@foo", "@foo", 1},
        CorpusCase{"foo", "@foo", 0}, CorpusCase{"[ab]", "\\[ab]", 1}, CorpusCase{"[ab]", "[[]ab]", 1},
        CorpusCase{"?a?b", "\\??\\?b", 1}, CorpusCase{"abc", "\\a\\b\\c", 1}, CorpusCase{"foo", "", 0},
        CorpusCase{"foo/bar/baz/to", "**/t[o]", 1}, CorpusCase{"[ab]", "[[:digit]ab]", 1},
        // Malformed-looking classes.
        CorpusCase{"]", "[\\\\-^]", 1}, CorpusCase{"[", "[\\\\-^]", 0}, CorpusCase{"ab", "a[]b", -1},
        CorpusCase{"ab", "[!", -1}, CorpusCase{"ab", "[-", -1}, CorpusCase{"-", "[-]", 1},
        CorpusCase{"-", "[a-", -1}, CorpusCase{"-", "[!a-", -1}, CorpusCase{"-", "[--A]", 1},
        CorpusCase{"5", "[--A]", 1}, CorpusCase{" ", "[ --]", 1}, CorpusCase{"$", "[ --]", 1},
        CorpusCase{"-", "[ --]", 1}, CorpusCase{"0", "[ --]", 0}, CorpusCase{"-", "[---]", 1},
        CorpusCase{"-", "[------]", 1},
        CorpusCase{"a", "[!------]", 1}, CorpusCase{"[", "[]-a]", 0}, CorpusCase{"^", "[]-a]", 1},
        CorpusCase{"^", "[!]-a]", 0}, CorpusCase{"[", "[!]-a]", 1}, CorpusCase{"^", "[a^bc]", 1},
        CorpusCase{"-b]", "[a-]b]", 1}, CorpusCase{"\\", "[\\\\]", 1}, CorpusCase{"\\", "[!\\\\]", 0},
        CorpusCase{"G", "[A-\\\\]", 1}, CorpusCase{"aaabbb", "b*a", 0}, CorpusCase{"aabcaa", "*ba*", 0},
        CorpusCase{",", "[,]", 1}, CorpusCase{",", "[\\\\,]", 1}, CorpusCase{"\\", "[\\\\,]", 1},
        CorpusCase{"-", "[,-.]", 1}, CorpusCase{"+", "[,-.]", 0}, CorpusCase{"-.]", "[,-.]", 0},
        // Recursion.
        CorpusCase{"-adobe-courier-bold-o-normal--12-120-75-75-m-70-iso8859-1", "-*-*-*-*-*-*-12-*-*-*-m-*-*-*", 1},
        CorpusCase{"-adobe-courier-bold-o-normal--12-120-75-75-X-70-iso8859-1", "-*-*-*-*-*-*-12-*-*-*-m-*-*-*", 0},
        CorpusCase{"-adobe-courier-bold-o-normal--12-120-75-75-/-70-iso8859-1", "-*-*-*-*-*-*-12-*-*-*-m-*-*-*", 0},
        CorpusCase{"XXX/adobe/courier/bold/o/normal//12/120/75/75/m/70/iso8859/1",
                   "XXX/*/*/*/*/*/*/12/*/*/*/m/*/*/*", 1},
        CorpusCase{"XXX/adobe/courier/bold/o/normal//12/120/75/75/X/70/iso8859/1",
                   "XXX/*/*/*/*/*/*/12/*/*/*/m/*/*/*", 0},
        CorpusCase{"abcd/abcdefg/abcdefghijk/abcdefghijklmnop.txt", "**/*a*b*g*n*t", 1},
        CorpusCase{"abcd/abcdefg/abcdefghijk/abcdefghijklmnop.txtz", "**/*a*b*g*n*t", 0},
        CorpusCase{"foo", "*/*/*", 0}, CorpusCase{"foo/bar", "*/*/*", 0}, CorpusCase{"foo/bba/arr", "*/*/*", 1},
        CorpusCase{"foo/bb/aa/rr", "*/*/*", 0}, CorpusCase{"foo/bb/aa/rr", "**/**/**", 1},
        CorpusCase{"abcXdefXghi", "*X*i", 1}, CorpusCase{"ab/cXd/efXg/hi", "*X*i", 0},
        CorpusCase{"ab/cXd/efXg/hi", "*/*X*/*/*i", 1}, CorpusCase{"ab/cXd/efXg/hi", "**/*X*/**/*i", 1}));

class WildmatchDifferingTest : public testing::TestWithParam<CorpusCase> {};
TEST_P(WildmatchDifferingTest, FollowsThisDialect) { Check(GetParam()); }

INSTANTIATE_TEST_SUITE_P(
    Corpus, WildmatchDifferingTest,
    testing::Values(
        // Classes and "/": git 0, here 1.
        CorpusCase{"foo/bar", "foo[/]bar", 1}, CorpusCase{"foo/bar", "foo[^a-z]bar", 1},
        CorpusCase{"foo/bar", "f[^eiu][^eiu][^eiu][^eiu][^eiu]r", 1},
        // Backslash inside a class is literal here (git: escape).
        CorpusCase{"]", "[\\]]", 0}, CorpusCase{"\\]", "[\\]]", 1}, CorpusCase{"-", "[\\-_]", 0},
        CorpusCase{"\\", "[\\]", 1}, CorpusCase{"4", "[\\1-\\3]", 1}, CorpusCase{"3", "[\\1-\\3]", 1},
        CorpusCase{"]", "[[-\\]]", 0}, CorpusCase{"[]", "[[-\\]]", 1},
        // `**` inside a component, and a dangling backslash: faults here.
        CorpusCase{"foo/baz/bar", "foo**bar", -1}, CorpusCase{"ten", "**[!te]", -1},
        CorpusCase{"foo/bar/baz", "**/bar**", -1}, CorpusCase{"\\", "\\", -1}, CorpusCase{"XXX/\\", "*/\\", -1},
        // A range after a range extends it here: [a-e-n] is [a-n] (git: a-e, '-', 'n').
        CorpusCase{"j", "[a-e-n]", 1}, CorpusCase{"-", "[a-e-n]", 0},
        // POSIX classes are not special here.
        CorpusCase{"1", "[[:digit:]]", 0}, CorpusCase{"dab]", "[[:digit]ab]", 1}));

}  // namespace
}  // namespace sorvex::scanner
