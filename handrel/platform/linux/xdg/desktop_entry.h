#pragma once
// One application's desktop entry (a `.desktop` file), read with the key-file
// rules of the desktop entry format: the `Name` translated for the user's
// languages (LANGUAGE, LC_ALL, LC_MESSAGES, LANG: `Name[ko_KR]`, then
// `Name[ko]`, then `Name`), and the facts that decide whether it is shown
// in a menu.

#include <optional>
#include <string>
#include <vector>

namespace handrel::linux_desktop {

struct DesktopEntry {
  std::string id;                // desktop-file id: "org.example.App.desktop"
  std::string path;              // the entry's file
  std::string name;              // Name for the user's languages
  std::string untranslatedName;  // Name as written without a locale
  std::string icon;              // Icon: a theme icon name or an absolute path; "" when none
  std::string startupWmClass;    // StartupWMClass; "" when none
  std::string exec;              // Exec after the key-file unescaping; "" when none
  std::string workingDirectory;  // Path; "" when none
  bool terminal = false;         // Terminal=true: runs inside a terminal emulator
  // Shown in menus and the catalogue: not NoDisplay, its TryExec program
  // (if any) exists, and OnlyShowIn/NotShowIn admit the current desktop.
  bool shown = true;
  // The Exec line's program (past an `env` prefix) as written, and found on
  // PATH with symbolic links resolved ("" when it cannot be found).
  std::string programName;
  std::string program;
};

// Reads the entry at `path` under the given id. Absent when the file cannot
// be read or parsed, has no [Desktop Entry] group or no Name, is not of
// Type=Application, or says Hidden=true (the user deleted it). A missing
// TryExec program, NoDisplay=true, or OnlyShowIn/NotShowIn that exclude every
// name in `currentDesktops` give an entry with `shown` false. With no
// current desktop, an entry limited by OnlyShowIn is not shown.
std::optional<DesktopEntry> readDesktopEntry(const std::string& path, const std::string& id,
                                             const std::vector<std::string>& currentDesktops);

// A program name as the system would run it: a name without '/' searched on
// PATH, a path taken as it is; absent when no executable file is there. The
// result is absolute but keeps symbolic links.
std::optional<std::string> findProgram(const std::string& program);

// `path` with every symbolic link resolved; the path itself when it cannot be.
std::string resolvedPath(const std::string& path);

}  // namespace handrel::linux_desktop
