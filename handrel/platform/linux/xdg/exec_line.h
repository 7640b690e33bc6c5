#pragma once
// The Exec line of a desktop entry: split into arguments by the entry
// format's quoting rules (double quotes with backslash escapes of `"`, `` ` ``,
// `$` and `\`; single quotes and backslashes outside quotes as a shell
// would read them) and its field codes expanded for a launch that passes no
// files. Nothing here goes through a shell.

#include <string>
#include <string_view>
#include <vector>

namespace handrel::linux_desktop {

// Arguments, or a description of why the line cannot be used.
struct ArgvOrError {
  std::vector<std::string> argv;  // non-empty exactly when `error` is empty
  std::string error;
  bool ok() const { return error.empty(); }
};

// The values the field codes refer to.
struct ExecFields {
  std::string icon;  // %i → "--icon" ICON (nothing when empty)
  std::string name;  // %c → the localized name
  std::string path;  // %k → the entry's file
};

// Splits a line into arguments, field codes left as written. Errors: an
// unbalanced quote, a trailing backslash, a line without arguments.
ArgvOrError splitExec(std::string_view exec);

// Splits and expands the field codes: %f %u become empty and %F %U vanish
// (no files are passed), an argument left empty only by them is dropped;
// %i, %c, %k as in ExecFields; %% is a percent sign; the deprecated %d %D
// %n %N %v %m vanish. Errors: those of splitExec, and any other field code
// (or a lone % at the end of an argument).
ArgvOrError expandExec(std::string_view exec, const ExecFields& fields);

}  // namespace handrel::linux_desktop
