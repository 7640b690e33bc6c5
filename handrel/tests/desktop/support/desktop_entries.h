#pragma once
// Desktop entries written for a test into the desktop's own data folder
// ($XDG_DATA_HOME/applications, private to the desktop run.sh started), so
// that the applications a test starts have an identity (their bundle
// identifier is the entry's id). Install entries before starting handrel.

#include <string>
#include <vector>

namespace handrel::testing {

struct TestDesktopEntry {
  std::string id;                 // file name without ".desktop"
  std::string name;               // Name=
  std::vector<std::string> exec;  // Exec=, each argument quoted
  std::string startupWmClass;     // StartupWMClass= (omitted when empty)
};

// Writes the entry; returns its path. Throws std::runtime_error when
// XDG_DATA_HOME is unset or the file cannot be written.
std::string installDesktopEntry(const TestDesktopEntry& entry);

}  // namespace handrel::testing
