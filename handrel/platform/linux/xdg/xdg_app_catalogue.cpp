/*
 * Lists shown desktop entries from a fresh index, and produces icons by finding a file in the
 * cached theme and decoding it at the same bounded size.
 */
#include "platform/linux/xdg/xdg_app_catalogue.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/linux/xdg/desktop_entry_index.h"
#include "platform/linux/xdg/file_icon.h"
#include "platform/linux/xdg/icon_image.h"

namespace handrel::linux_desktop {
namespace {

constexpr int64_t kMaxEdge = 1024;

}  // namespace

std::vector<platform::InstalledApp> XdgAppCatalogue::installedApplications() {
  const DesktopEntryIndex index = DesktopEntryIndex::fromEnvironment();
  std::vector<platform::InstalledApp> apps;
  for (const DesktopEntry& entry : index.entries())
    if (entry.shown) apps.push_back(platform::InstalledApp{entry.id, entry.name, entry.untranslatedName, entry.path});
  return apps;
}

bool XdgAppCatalogue::exists(const std::string& path) {
  // stat follows links, so a link whose target is gone counts as not existing.
  struct stat info;
  return !path.empty() && stat(path.c_str(), &info) == 0;
}

std::optional<Image> XdgAppCatalogue::iconForFile(const std::string& path, int64_t edge) {
  if (!exists(path)) return std::nullopt;
  // Bounded before narrowing to int: 0 becomes 1 and 5000 becomes 1024.
  const int size = static_cast<int>(std::clamp<int64_t>(edge, 1, kMaxEdge));
  // The temporary shared_ptr keeps the theme alive until this call ends.
  auto file = iconFileFor(path, *iconThemes_.current(), size);
  if (!file) return std::nullopt;
  return loadIconImage(*file, size);
}

}  // namespace handrel::linux_desktop
