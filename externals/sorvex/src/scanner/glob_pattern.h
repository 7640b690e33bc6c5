// Glob pattern compiler: turns one shell-style glob into a token list.
//
// The dialect (every pattern is read the same way):
//   - a pattern matches a whole relative path ("/" separated), anchored at
//     both ends, case-sensitively;
//   - `?` is one character other than "/", `*` a run of characters other
//     than "/";
//   - `**` must be a whole path component: "**/x" (any leading directories,
//     none included), "x/**" (anything below x, and "x/" itself),
//     "x/**/y" (any directories between, none included), "**" alone
//     (everything); `**` anywhere else is a fault;
//   - inside braces each alternative is a sequence of its own: its start
//     and its end (the "{", "," or "}" around it) bound a component like
//     the pattern's own start and end, so "{**/src/**,foo}" is "**/src/**"
//     or "foo", and an alternative that is "**" alone matches anything;
//   - "[...]" classes with ranges ("[a-z]"), negated by a leading "!" or "^";
//     a "]" or "-" right after the opening (or the negation) is literal, a
//     trailing "-" is literal, a backslash inside a class is literal;
//   - "{a,b}" alternatives, not nested; "," is literal outside braces;
//   - a backslash outside a class makes the next character literal.
// Characters are Unicode code points of the UTF-8 pattern.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sorvex::scanner {

struct GlobToken {
  enum class Kind {
    kLiteral,           // `ch`
    kAnyChar,           // ?     one character, not "/"
    kStar,              // *     any run without "/"
    kClass,             // [..]  `ranges` (inclusive), `negated`
    kRecursivePrefix,   // "**/" at the start: nothing, "/", or anything ending in "/"
    kRecursiveSuffix,   // "/**" at the end: "/" then anything
    kRecursiveMiddle,   // "/**/": "/" or "/" anything "/"
    kEverything,        // a pattern that is "**" (or "**/") alone
    kAlternatives,      // {..}  one of `alternatives` (token lists without kAlternatives)
  };
  Kind kind = Kind::kLiteral;
  char32_t ch = 0;
  bool negated = false;
  std::vector<std::pair<char32_t, char32_t>> ranges;
  std::vector<std::vector<GlobToken>> alternatives;
};

// A compiled pattern: its source text and its tokens.
struct Glob {
  std::string pattern;
  std::vector<GlobToken> tokens;
};

// Outcome of compiling: either a glob, or the fault text
// "error parsing glob '<pattern>': <reason>".
struct GlobCompileResult {
  std::optional<Glob> glob;
  std::string error;
};

// Compiles `pattern` (UTF-8; an invalid byte is read as U+FFFD). Never throws
// on bad input; faults are returned as text.
GlobCompileResult CompileGlob(std::string_view pattern);

}  // namespace sorvex::scanner
