// Compiling glob patterns: which patterns are faults, with which text.
#include <gtest/gtest.h>

#include <string>

#include "scanner/glob_pattern.h"

namespace sorvex::scanner {
namespace {

// One row of the table: a pattern and the reason expected in its error text.
struct FaultCase {
  const char* pattern;
  const char* reason;  // empty: compiles
};

class GlobFaultTest : public testing::TestWithParam<FaultCase> {};

TEST_P(GlobFaultTest, CompilesOrReportsTheReason) {
  // Both outcomes are checked in full: a pattern that compiles must leave the error empty, and one
  // that fails must yield no glob. The text is compared exactly, so "a**" has to give "error
  // parsing glob 'a**': " followed by the reason.
  const FaultCase& c = GetParam();
  GlobCompileResult result = CompileGlob(c.pattern);
  if (std::string(c.reason).empty()) {
    EXPECT_TRUE(result.glob.has_value()) << result.error;
    EXPECT_EQ(result.error, "");
  } else {
    EXPECT_FALSE(result.glob.has_value());
    EXPECT_EQ(result.error, std::string("error parsing glob '") + c.pattern + "': " + c.reason);
  }
}

// These texts are compared for equality, so a change of wording in the compiler, even of
// punctuation, has to be made here too.
constexpr const char* kRecursive = "invalid use of **; must be one path component";
constexpr const char* kUnclosedClass = "unclosed character class; missing ']'";
constexpr const char* kUnopened = "unopened alternate group; missing '{' (maybe escape '}' with '[}]'?)";
constexpr const char* kUnclosed = "unclosed alternate group; missing '}' (maybe escape '{' with '[{]'?)";
constexpr const char* kNested = "nested alternate groups are not allowed";
constexpr const char* kDangling = "dangling '\\'";

INSTANTIATE_TEST_SUITE_P(
    Table, GlobFaultTest,
    testing::Values(
        // `**` must be a whole component.
        FaultCase{"**", ""}, FaultCase{"**/", ""}, FaultCase{"**/x", ""}, FaultCase{"x/**", ""},
        FaultCase{"x/**/y", ""}, FaultCase{"**/**", ""}, FaultCase{"x/**/**/y", ""},
        FaultCase{"{**/a,b}", ""}, FaultCase{"a\\/**", ""},
        FaultCase{"a**", kRecursive}, FaultCase{"**a", kRecursive}, FaultCase{"a/**b", kRecursive},
        FaultCase{"a/b**", kRecursive}, FaultCase{"***", kRecursive}, FaultCase{"x/***", kRecursive},
        // An alternative's own start and end bound a component too.
        FaultCase{"{a/**,b}", ""}, FaultCase{"{**}", ""}, FaultCase{"{**/src/**,foo}", ""},
        FaultCase{"{a,**}", ""}, FaultCase{"x/{**,b/**}", ""}, FaultCase{"{a/**/b,c}", ""},
        FaultCase{"a{**/b,c}", ""}, FaultCase{"{/**}", ""},
        FaultCase{"{a**,b}", kRecursive}, FaultCase{"{**a,b}", kRecursive}, FaultCase{"{a/**b,c}", kRecursive},
        FaultCase{"{a,b**}", kRecursive}, FaultCase{"**{a,b}", kRecursive}, FaultCase{"{a,b}**", kRecursive},
        FaultCase{"a/**{b}", kRecursive}, FaultCase{"a,**", kRecursive}, FaultCase{"**,a", kRecursive},
        FaultCase{"{***}", kRecursive}, FaultCase{"{a/***,b}", kRecursive},
        // Classes.
        FaultCase{"[a-z]", ""}, FaultCase{"[]]", ""}, FaultCase{"[!]]", ""}, FaultCase{"[-]", ""},
        FaultCase{"[a-]", ""}, FaultCase{"[\\]", ""}, FaultCase{"[é-ü]", ""},
        FaultCase{"[", kUnclosedClass}, FaultCase{"a[", kUnclosedClass}, FaultCase{"[]", kUnclosedClass},
        FaultCase{"[!", kUnclosedClass}, FaultCase{"[!]", kUnclosedClass}, FaultCase{"[a-", kUnclosedClass},
        FaultCase{"[z-a]", "invalid range; 'z' > 'a'"}, FaultCase{"[z--]", "invalid range; 'z' > '-'"},
        FaultCase{"[ü-é]", "invalid range; 'ü' > 'é'"},
        // Alternatives.
        FaultCase{"{a,b}", ""}, FaultCase{"{}", ""}, FaultCase{"{a,}", ""}, FaultCase{"a,b", ""},
        FaultCase{"\\{a", ""}, FaultCase{"[{]a", ""}, FaultCase{"a[}]", ""},
        FaultCase{"{a,b", kUnclosed}, FaultCase{"{", kUnclosed}, FaultCase{"a,b}", kUnopened},
        FaultCase{"{a,b}}", kUnopened}, FaultCase{"}", kUnopened}, FaultCase{"{a,{b,c}}", kNested},
        FaultCase{"{{a}}", kNested},
        // Escapes.
        FaultCase{"\\*", ""}, FaultCase{"a\\\\", ""}, FaultCase{"\\", kDangling}, FaultCase{"a\\", kDangling},
        // The empty pattern compiles (it matches only the empty path).
        FaultCase{"", ""}));

TEST(GlobCompileTest, KeepsThePatternText) {
  GlobCompileResult result = CompileGlob("docs/**/*.md");
  ASSERT_TRUE(result.glob.has_value());
  // The glob keeps its source text next to the compiled tokens; the random test of glob sets
  // prints it to name the patterns that failed.
  EXPECT_EQ(result.glob->pattern, "docs/**/*.md");
}

}  // namespace
}  // namespace sorvex::scanner
