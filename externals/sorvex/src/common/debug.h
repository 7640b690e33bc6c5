// sorvex debug lines under SORVEX_DEBUG -- Node-API free.
//
// Include "common/debug.h" from any sorvex part (target sorvex_common).
//
// Usage:
//     sorvex::debug::Log("scan_directory", [&] {
//       return "dir=" + sorvex::debug::Quoted(dir) +
//              ", include=" + sorvex::debug::List(include);
//     });
// writes "[scan_directory] dir=\"/x\", include=[\"*.md\"]\n" to stderr when
// SORVEX_DEBUG is set (any value, the empty string included). The variable is
// looked up at every call; when it is unset the lambda is not even run, so
// nothing is formatted. Lines are written whole under the stderr lock, so
// lines of different threads never interleave.
//
// Value forms: integers -> std::to_string (plain decimal); doubles ->
// Double() (shortest round-trip, no exponent, "1000" for 1000.0); strings
// plain (as is) or Quoted(); lists of strings -> List().
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sorvex::debug {

// True when SORVEX_DEBUG is set (looked up now, never cached).
bool Enabled();

// Writes "[" + area + "] " + text + "\n" to stderr as one unit. Does not
// check Enabled(); prefer Log().
void WriteLine(std::string_view area, std::string_view text);

// Writes a line when SORVEX_DEBUG is set; `make_text` runs only then.
template <class MakeText>
void Log(std::string_view area, MakeText&& make_text) {
  if (Enabled()) WriteLine(area, make_text());
}

// Quoted form: "..." with \" and \\ escaped, control characters, other
// non-printable characters and combining marks as escapes (\n, \t, \r, \0,
// \u{301}); bytes that are not valid UTF-8 as \x{ff}.
std::string Quoted(std::string_view text);

// List form: [ + elements in quoted form joined by ", " + ] ("[]" if empty).
std::string List(const std::vector<std::string>& items);

// Shortest decimal text that reads back as the same double, without
// exponent and without a fraction part for whole numbers ("1000", "0.5",
// "-0", "NaN", "inf", "-inf").
std::string Double(double value);

}  // namespace sorvex::debug
