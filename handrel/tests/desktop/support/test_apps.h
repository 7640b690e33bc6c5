#pragma once
// Command lines of the real applications the desktop tests drive.

#include <string>
#include <vector>

namespace handrel::testing {

// The project's own small GTK 3 application (desktop/apps/test_window.py): a
// window of a solid colour at a chosen place, optionally showing lines of
// text, or with "--dock HEIGHT" a panel along the top that reserves a strut.
// Debian's Python runs it (the one with GObject introspection), whatever
// python3 comes first on PATH.
inline std::vector<std::string> testWindowArgv(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{"/usr/bin/python3", HANDREL_DESKTOP_APPS "/test_window.py"};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

// GTK's widget factory and a terminal, from Debian.
inline std::vector<std::string> widgetFactoryArgv() { return {"gtk3-widget-factory"}; }
inline std::vector<std::string> terminalArgv(const std::string& title) {
  return {"xterm", "-geometry", "60x10+40+60", "-title", title};
}

}  // namespace handrel::testing
