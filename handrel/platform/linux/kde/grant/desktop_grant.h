#pragma once
// KWin's grant for this program: KWin offers its fake input and window
// management protocols, and answers org.kde.KWin.ScreenShot2, only to a
// process whose executable a desktop entry names in Exec and whose
// X-KDE-Wayland-Interfaces / X-KDE-DBUS-Restricted-Interfaces keys list them
// (it compares the entry's program with /proc/PID/exe; no prompt). The entry
// is written once for the running executable into the user's applications
// folder ($XDG_DATA_HOME/applications, by default ~/.local/share/
// applications) as handrel-kwin-grant-HASH.desktop, HASH from the
// executable's path, hidden from menus (NoDisplay). KWin reads new entries
// about a second later; connections made before then see no grant.

#include <optional>
#include <string>

namespace handrel::linux_desktop {

// The entry's text for an executable; absent when the path cannot be
// written in an Exec line that KWin reads back as the same path (a quote,
// backslash, dollar, backquote, percent or control character in it).
std::optional<std::string> grantEntryText(const std::string& executable);

// The entry's file name for an executable.
std::string grantEntryName(const std::string& executable);

struct GrantInstall {
  std::string path;     // the entry's file (empty when none could be written)
  bool written = false; // the file was written now (it was missing or different)
  std::string problem;  // why there is no entry
};

// Writes the entry of this process's executable unless it is in place with
// the same text.
GrantInstall installGrant();

}  // namespace handrel::linux_desktop
