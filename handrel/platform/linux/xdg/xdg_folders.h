#pragma once
// The XDG base folders as this process's environment names them: the data
// folders (the user's first, then the system's) and the configuration
// folders. Read afresh on every call, so a changed environment is seen.

#include <string>
#include <vector>

namespace handrel::linux_desktop {

// XDG_DATA_HOME (default ~/.local/share) followed by each absolute entry of
// XDG_DATA_DIRS (default /usr/local/share:/usr/share), in order, without
// trailing slashes and without repeats.
std::vector<std::string> dataFolders();

// XDG_CONFIG_HOME (default ~/.config) followed by each absolute entry of
// XDG_CONFIG_DIRS (default /etc/xdg).
std::vector<std::string> configFolders();

// The desktop names of XDG_CURRENT_DESKTOP (colon-separated); empty when unset.
std::vector<std::string> currentDesktops();

// The user's home folder: HOME, else the password database's entry.
std::string homeFolder();

}  // namespace handrel::linux_desktop
