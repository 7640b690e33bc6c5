/*
 * Derives folder lists from environment variables, with defaults for those unset or empty. Data
 * and configuration folders share one routine that puts the user's folder first, drops relative
 * paths and removes repeats.
 */
#include "platform/linux/xdg/xdg_folders.h"

#include <glib.h>

#include <algorithm>
#include <cstdlib>

namespace handrel::linux_desktop {
namespace {

// Unset and empty variables look the same to callers, which treat both as a reason to use the
// default.
std::string environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Empty parts are left out: "a::b" gives "a" and "b".
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    if (end > start) parts.push_back(text.substr(start, end - start));
    // After the last part, start becomes size + 1, which ends the loop.
    start = end + 1;
  }
  return parts;
}

// A lone "/" is kept, so the root folder does not turn into an empty path.
std::string withoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// The home-relative default when the variable is unset or not absolute,
// followed by the absolute entries of the list variable (or its default).
std::vector<std::string> baseFolders(const char* homeVariable, const char* homeDefault, const char* listVariable,
                                     const char* listDefault) {
  std::vector<std::string> folders;
  auto add = [&folders](const std::string& folder) {
    if (folder.empty() || folder[0] != '/') return;
    std::string clean = withoutTrailingSlashes(folder);
    // Compared after trimming, so "/usr/share/" and "/usr/share" count as one folder, kept at its
    // first place.
    if (std::find(folders.begin(), folders.end(), clean) == folders.end()) folders.push_back(clean);
  };
  std::string home = environment(homeVariable);
  // A relative value is ignored in favour of the default, not resolved against the working
  // directory.
  add(!home.empty() && home[0] == '/' ? home : homeFolder() + homeDefault);
  std::string list = environment(listVariable);
  for (const std::string& folder : split(list.empty() ? listDefault : list, ':')) add(folder);
  return folders;
}

}  // namespace

std::string homeFolder() {
  std::string home = environment("HOME");
  return home.empty() ? g_get_home_dir() : home;
}

std::vector<std::string> dataFolders() {
  return baseFolders("XDG_DATA_HOME", "/.local/share", "XDG_DATA_DIRS", "/usr/local/share:/usr/share");
}

std::vector<std::string> configFolders() {
  return baseFolders("XDG_CONFIG_HOME", "/.config", "XDG_CONFIG_DIRS", "/etc/xdg");
}

std::vector<std::string> currentDesktops() { return split(environment("XDG_CURRENT_DESKTOP"), ':'); }

}  // namespace handrel::linux_desktop
