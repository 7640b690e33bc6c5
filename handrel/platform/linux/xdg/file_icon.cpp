/*
 * Picks an icon file in two stages: a desktop entry is asked for its own icon, with the generic
 * application icon as substitute, and a path still without an answer is looked up in the theme
 * under its content type names.
 */
#include "platform/linux/xdg/file_icon.h"

#include <filesystem>
#include <string_view>

#include "platform/linux/xdg/desktop_entry.h"
#include "platform/linux/xdg/file_icon_names.h"
#include "platform/linux/xdg/xdg_folders.h"

namespace handrel::linux_desktop {
namespace {

constexpr const char* kApplicationIcon = "application-x-executable";

bool isRegularFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

std::string themeIconName(std::string icon) {
  // Theme names carry no extension, so "editor.png" is looked up as "editor", while
  // "org.example.Editor" stays whole.
  for (std::string_view extension : {".png", ".svg", ".xpm"})
    if (std::string_view(icon).ends_with(extension)) return icon.substr(0, icon.size() - extension.size());
  return icon;
}

std::optional<std::string> desktopEntryIconFile(const std::string& path, const IconTheme& theme, int size) {
  const std::string id = path.substr(path.find_last_of('/') + 1);
  auto entry = readDesktopEntry(path, id, currentDesktops());
  const std::string icon = entry ? entry->icon : "";
  if (!icon.empty() && icon[0] == '/') {
    // An absolute path to a missing file is not retried as a theme name; control drops to the
    // application icon below.
    if (isRegularFile(icon)) return icon;
  } else if (!icon.empty()) {
    if (auto file = theme.lookup({themeIconName(icon)}, size)) return file;
  }
  return theme.lookup({kApplicationIcon}, size);
}

}  // namespace

std::optional<std::string> iconFileFor(const std::string& path, const IconTheme& theme, int size) {
  if (std::string_view(path).ends_with(".desktop") && isRegularFile(path))
    if (auto file = desktopEntryIconFile(path, theme, size)) return file;
  return theme.lookup(fileIconNames(path), size);
}

}  // namespace handrel::linux_desktop
