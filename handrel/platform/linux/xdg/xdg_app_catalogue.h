#pragma once
// The installed-application catalogue of a freedesktop system: the desktop
// entries shown in menus, from the XDG data folders, and icons from the
// user's icon theme. The entries are read afresh on every call; the icon
// theme is kept a few seconds (IconThemeCache). Calls may come from any
// thread.

#include "platform/app_catalogue.h"
#include "platform/linux/xdg/icon_theme_cache.h"

namespace handrel::linux_desktop {

class XdgAppCatalogue : public platform::AppCatalogue {
 public:
  // The shown entries in search order (the user's data folder first, each
  // folder by id): identifier = the desktop-file id, name = Name for the
  // user's languages, alternativeName = the untranslated Name, path = the
  // entry's file.
  std::vector<platform::InstalledApp> installedApplications() override;
  bool exists(const std::string& path) override;
  // The icon file that iconFileFor picks in the user's icon theme, drawn
  // into an `edge` × `edge` image (SVG at that edge, raster scaled to it;
  // edge bounded to 1…1024). Absent when nothing exists at the path, no
  // icon is found, or its file cannot be decoded.
  std::optional<Image> iconForFile(const std::string& path, int64_t edge) override;

 private:
  IconThemeCache iconThemes_;
};

}  // namespace handrel::linux_desktop
