#pragma once
// Icon look-up by name in the freedesktop icon themes: the user's theme, the
// themes it inherits from, then "hicolor", then the unthemed icons of the
// base folders ($XDG_DATA_HOME/icons, ~/.icons, each $XDG_DATA_DIRS/icons and
// each $XDG_DATA_DIRS/pixmaps). Within a theme an icon in a directory made
// for the requested size wins; otherwise the one whose directory is the
// closest in size (Fixed, Scalable and Threshold directories as their
// index.theme describes them). PNG, SVG and XPM files are considered.
//
// A theme reads its indexes and the file names of its folders when it is
// made; a look-up then touches the file system only to confirm the file it
// found. Keep a theme to answer many look-ups; make a new one to see icons
// installed since. Look-ups on one theme may come from several threads.

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace handrel::linux_desktop {

class IconTheme {
 public:
  // A theme chain over explicit base folders: `themeName`, its parents
  // (Inherits, depth first), then hicolor. `unthemedFolders` hold icons
  // outside any theme (pixmaps). Themes that cannot be found are skipped.
  IconTheme(std::vector<std::string> baseFolders, const std::vector<std::string>& unthemedFolders,
            const std::string& themeName);
  ~IconTheme();
  IconTheme(IconTheme&&) noexcept;
  IconTheme& operator=(IconTheme&&) noexcept;

  // The user's theme: gtk-icon-theme-name of the first gtk-3.0/settings.ini
  // in the XDG configuration folders that names one, else "Adwaita", over
  // the XDG data folders.
  static IconTheme fromEnvironment();
  // The theme name the settings choose (see fromEnvironment).
  static std::string userThemeName();

  // The file of the best icon for `size` pixels. Each theme of the chain is
  // tried with every name in order before the next theme; the unthemed
  // folders come last. Absent when no name is found anywhere.
  std::optional<std::string> lookup(const std::vector<std::string>& names, int size) const;

  // The names of the themes found, in search order (for diagnostics and tests).
  std::vector<std::string> chain() const;

 private:
  struct Theme;
  struct Unthemed;
  std::optional<std::string> lookupInTheme(const Theme& theme, const std::string& name, int size) const;
  std::optional<std::string> lookupUnthemed(const std::string& name) const;
  void addTheme(const std::string& name, int depth);

  std::vector<std::string> baseFolders_;
  std::unique_ptr<Unthemed> unthemed_;
  std::vector<std::unique_ptr<Theme>> themes_;
};

}  // namespace handrel::linux_desktop
