/*
 * Resolves icon names to files through a chain of themes built once. The constructor follows each
 * theme's index and inherited themes depth first, lists the files of every usable directory and
 * appends the fallback theme and the unthemed folders. A look-up then walks that order over the
 * file name sets in memory, preferring within a theme a directory that fits the size and otherwise
 * the nearest one. Look-ups change no member, so the order and contents stay as the constructor
 * left them.
 */
#include "platform/linux/xdg/icon_theme.h"

#include <glib.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <unordered_set>

#include "platform/linux/xdg/xdg_folders.h"

namespace handrel::linux_desktop {
namespace {

constexpr const char* kThemeGroup = "Icon Theme";
constexpr const char* kFallbackTheme = "hicolor";
constexpr const char* kDefaultTheme = "Adwaita";
// Bounds the recursion of addTheme: the starting theme is depth 0, and parents deeper than 16 are
// ignored.
constexpr int kMaxInheritanceDepth = 16;
constexpr const char* kExtensions[] = {".png", ".svg", ".xpm"};

bool isDirectory(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

bool isFile(const std::string& path) {
  std::error_code error;
  return std::filesystem::is_regular_file(path, error);
}

// Owns a GKeyFile for its lifetime. Copying is deleted because two owners would free the same file
// twice.
struct KeyFile {
  GKeyFile* file = g_key_file_new();
  KeyFile() = default;
  KeyFile(const KeyFile&) = delete;
  KeyFile& operator=(const KeyFile&) = delete;
  ~KeyFile() { g_key_file_free(file); }

  std::vector<std::string> list(const char* group, const char* key) const {
    std::vector<std::string> items;
    // A missing group or key gives null, which the loop and g_strfreev both accept, so the result
    // is an empty list.
    gchar** values = g_key_file_get_string_list(file, group, key, nullptr, nullptr);
    for (gchar** value = values; value && *value; ++value)
      if (**value) items.emplace_back(*value);
    g_strfreev(values);
    return items;
  }
  // Absent for a missing key as well as for text that is not an integer, which lets callers put
  // their own default in place.
  std::optional<int> integer(const char* group, const char* key) const {
    GError* error = nullptr;
    const int value = g_key_file_get_integer(file, group, key, &error);
    if (error) {
      g_error_free(error);
      return std::nullopt;
    }
    return value;
  }
  std::string string(const char* group, const char* key) const {
    gchar* value = g_key_file_get_string(file, group, key, nullptr);
    std::string text = value ? value : "";
    g_free(value);
    return text;
  }
};

enum class DirectoryType { Fixed, Scalable, Threshold };

// A folder of icon files and the names of the files in it, read once: a
// look-up then costs no file system call until a name is found.
struct IconFolder {
  std::string path;
  std::unordered_set<std::string> files;

  explicit IconFolder(std::string folder) : path(std::move(folder)) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
      std::error_code typeError;
      // Links are taken without checking their target; find confirms that the target is a regular
      // file before returning it.
      if (entry.is_regular_file(typeError) || entry.is_symlink(typeError))
        files.insert(entry.path().filename().string());
    }
  }

  // The icon file of `name` (PNG, SVG, then XPM), absent when none.
  std::optional<std::string> find(const std::string& name) const {
    // The set is asked first, so the file system is touched only for a name that was listed. A
    // file removed since the listing fails isFile and the next extension is tried.
    for (const char* extension : kExtensions)
      if (std::string file = name + extension; files.count(file))
        if (std::string full = path + "/" + file; isFile(full)) return full;
    return std::nullopt;
  }
};

// One size directory of a theme, merged over all base folders that contain it, with the size rules
// from its index section.
struct IconDirectory {
  std::vector<IconFolder> folders;  // the directory below each base folder where it exists
  DirectoryType type = DirectoryType::Threshold;
  int size = 0;
  int minSize = 0;
  int maxSize = 0;
  int threshold = 2;

  // Whether the directory serves the requested size directly. With size 48 and threshold 2, a
  // Threshold directory accepts 46 to 50, while a Fixed one accepts 48 alone.
  bool matches(int request) const {
    switch (type) {
      case DirectoryType::Fixed: return request == size;
      case DirectoryType::Scalable: return minSize <= request && request <= maxSize;
      case DirectoryType::Threshold: return size - threshold <= request && request <= size + threshold;
    }
    return false;
  }

  // How far the request lies from the directory's sizes, used to rank directories that do not
  // match. A Fixed 48 is 16 away from a request for 64; a Scalable 16 to 256 is 44 away from 300.
  int distance(int request) const {
    switch (type) {
      case DirectoryType::Fixed: return std::abs(size - request);
      case DirectoryType::Scalable:
        if (request < minSize) return minSize - request;
        if (request > maxSize) return request - maxSize;
        return 0;
      case DirectoryType::Threshold:
        if (request < size - threshold) return minSize - request;
        if (request > size + threshold) return request - maxSize;
        return 0;
    }
    return INT_MAX;
  }
};

// Folders keep the order of the base folders, so an icon in an earlier base folder hides the same
// name in a later one.
std::optional<std::string> findIn(const IconDirectory& directory, const std::string& name) {
  for (const IconFolder& folder : directory.folders)
    if (auto file = folder.find(name)) return file;
  return std::nullopt;
}

}  // namespace

struct IconTheme::Theme {
  std::string name;
  std::vector<IconDirectory> directories;
};

struct IconTheme::Unthemed {
  std::vector<IconFolder> folders;
};

IconTheme::IconTheme(std::vector<std::string> baseFolders, const std::vector<std::string>& unthemedFolders,
                     const std::string& themeName)
    : baseFolders_(std::move(baseFolders)), unthemed_(std::make_unique<Unthemed>()) {
  // The order of these calls is the search order. If the chosen theme already brought in the
  // fallback theme, the second call adds nothing.
  addTheme(themeName, 0);
  addTheme(kFallbackTheme, 0);
  for (const std::string& folder : unthemedFolders)
    if (isDirectory(folder)) unthemed_->folders.emplace_back(folder);
}

// These are defined here because Theme and Unthemed are incomplete in the header, and destroying
// their unique_ptrs needs the full types.
IconTheme::~IconTheme() = default;
IconTheme::IconTheme(IconTheme&&) noexcept = default;
IconTheme& IconTheme::operator=(IconTheme&&) noexcept = default;

// Reads a theme's index.theme from the first base folder that has one, and
// then the themes it inherits from.
void IconTheme::addTheme(const std::string& name, int depth) {
  if (name.empty() || depth > kMaxInheritanceDepth) return;
  // A theme is kept once, at its first place in the chain. This also ends cycles, where two themes
  // inherit from each other.
  if (std::any_of(themes_.begin(), themes_.end(), [&name](const auto& theme) { return theme->name == name; })) return;
  std::vector<std::string> roots;
  // All base folders holding the theme are collected, since its icons may be spread over several
  // even though only one index is read.
  for (const std::string& base : baseFolders_)
    if (isDirectory(base + "/" + name)) roots.push_back(base + "/" + name);
  KeyFile index;
  g_key_file_set_list_separator(index.file, ',');  // index.theme lists are comma-separated
  // any_of stops at the first index that loads, so earlier base folders take precedence.
  const bool loaded = std::any_of(roots.begin(), roots.end(), [&index](const std::string& root) {
    return g_key_file_load_from_file(index.file, (root + "/index.theme").c_str(), G_KEY_FILE_NONE, nullptr);
  });
  if (!loaded) return;
  auto theme = std::make_unique<Theme>();
  theme->name = name;
  for (const std::string& subdirectory : index.list(kThemeGroup, "Directories")) {
    const char* group = subdirectory.c_str();
    auto size = index.integer(group, "Size");
    // A section without a usable Size is skipped, and so are directories for scaled displays such
    // as Scale=2.
    if (!size || index.integer(group, "Scale").value_or(1) != 1) continue;
    IconDirectory directory;
    directory.size = *size;
    // Without explicit bounds the range shrinks to the nominal size, so a Scalable directory of
    // size 48 matches only 48.
    directory.minSize = index.integer(group, "MinSize").value_or(*size);
    directory.maxSize = index.integer(group, "MaxSize").value_or(*size);
    directory.threshold = index.integer(group, "Threshold").value_or(2);
    const std::string type = index.string(group, "Type");
    // A missing or unknown Type counts as Threshold.
    directory.type = type == "Fixed"      ? DirectoryType::Fixed
                     : type == "Scalable" ? DirectoryType::Scalable
                                          : DirectoryType::Threshold;
    for (const std::string& root : roots)
      if (isDirectory(root + "/" + subdirectory)) directory.folders.emplace_back(root + "/" + subdirectory);
    if (!directory.folders.empty()) theme->directories.push_back(std::move(directory));
  }
  const std::vector<std::string> parents = index.list(kThemeGroup, "Inherits");
  // The theme is added before its parents are visited: this places it ahead of them in the search
  // and lets the repeat check above catch a cycle back to it.
  themes_.push_back(std::move(theme));
  for (const std::string& parent : parents) addTheme(parent, depth + 1);
}

IconTheme IconTheme::fromEnvironment() {
  std::vector<std::string> bases;
  std::vector<std::string> unthemed;
  const std::vector<std::string> data = dataFolders();
  for (size_t i = 0; i < data.size(); ++i) {
    // With data folders /home/u/.local/share and /usr/share and home /home/u, the bases become
    // /home/u/.local/share/icons, /home/u/.icons and /usr/share/icons.
    bases.push_back(data[i] + "/icons");
    if (i == 0) bases.push_back(homeFolder() + "/.icons");
  }
  unthemed = bases;
  // Starts at 1, so the first data folder contributes no pixmaps folder.
  for (size_t i = 1; i < data.size(); ++i) unthemed.push_back(data[i] + "/pixmaps");
  return IconTheme(std::move(bases), unthemed, userThemeName());
}

std::string IconTheme::userThemeName() {
  for (const std::string& folder : configFolders()) {
    KeyFile settings;
    // A settings file that is missing or unreadable, or that names no theme, passes the choice on
    // to the next configuration folder.
    if (!g_key_file_load_from_file(settings.file, (folder + "/gtk-3.0/settings.ini").c_str(), G_KEY_FILE_NONE,
                                   nullptr))
      continue;
    std::string name = settings.string("Settings", "gtk-icon-theme-name");
    if (!name.empty()) return name;
  }
  return kDefaultTheme;
}

std::optional<std::string> IconTheme::lookupInTheme(const Theme& theme, const std::string& name, int size) const {
  std::optional<std::string> closest;
  int closestDistance = INT_MAX;
  for (const IconDirectory& directory : theme.directories) {
    const bool exact = directory.matches(size);
    const int distance = exact ? 0 : directory.distance(size);
    // A directory no nearer than the best so far is skipped without a search, so ties go to the
    // earlier one. For size 32, Fixed 24 (distance 8) beats Fixed 48 (distance 16).
    if (!exact && distance >= closestDistance) continue;
    auto file = findIn(directory, name);
    if (!file) continue;
    // A fitting directory ends the search even when a near one was found earlier.
    if (exact) return file;
    closest = std::move(file);
    closestDistance = distance;
  }
  return closest;
}

std::optional<std::string> IconTheme::lookupUnthemed(const std::string& name) const {
  for (const IconFolder& folder : unthemed_->folders)
    if (auto file = folder.find(name)) return file;
  return std::nullopt;
}

std::optional<std::string> IconTheme::lookup(const std::vector<std::string>& names, int size) const {
  // Themes form the outer loop, so a less preferred name in the user's theme wins over the first
  // name in a parent theme.
  for (const auto& theme : themes_)
    for (const std::string& name : names)
      if (name.find('/') == std::string::npos)
        if (auto file = lookupInTheme(*theme, name, size)) return file;
  for (const std::string& name : names)
    if (name.find('/') == std::string::npos)
      if (auto file = lookupUnthemed(name)) return file;
  return std::nullopt;
}

std::vector<std::string> IconTheme::chain() const {
  std::vector<std::string> names;
  for (const auto& theme : themes_) names.push_back(theme->name);
  return names;
}

}  // namespace handrel::linux_desktop
