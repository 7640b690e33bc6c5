#pragma once
// The simulated installed-application catalogue: the original platform's
// application folders walked over the simulated file tree, each bundle named
// as the platform names it, and file icons from the same tree.
//
// Roots, in order: /Applications, /Applications/Utilities,
// /System/Applications, /System/Applications/Utilities and the home folder's
// Applications. In each root, the entries ending in ".app" and those of the
// folders directly inside it are bundles; a bundle without a non-empty
// identifier, or that cannot be loaded, is skipped; the first bundle found
// for an identifier wins.
//
// Naming: the metadata index's display name when it is a non-empty string,
// else the localized information table's "CFBundleDisplayName" (or
// "CFBundleName") for the preferred localization when it is a string, else
// the file manager's display name; one trailing ".app" is dropped. The
// alternative name is the information dictionary's "CFBundleName" when it is
// a string, else the name.

#include "platform/app_catalogue.h"
#include "platform/sim/sim_bundles.h"

namespace handrel::sim {

class SimAppCatalogue : public platform::AppCatalogue {
 public:
  // Reads `bundles` on every call; it must outlive the catalogue.
  explicit SimAppCatalogue(SimBundles& bundles) : bundles_(bundles) {}

  std::vector<platform::InstalledApp> installedApplications() override;
  bool exists(const std::string& path) override;
  // The tree's icon at its own size: a simulated icon is a raster image.
  std::optional<Image> iconForFile(const std::string& path, int64_t edge) override;

 private:
  SimBundles& bundles_;
};

}  // namespace handrel::sim
