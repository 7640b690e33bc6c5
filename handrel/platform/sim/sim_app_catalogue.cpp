/*
 * Lists the installed applications by looking through five root folders of the simulated tree, and
 * in the folders directly inside them, then naming each bundle found. A Walk lasts for one call
 * and carries the identifiers already seen from root to root, so the order of the roots decides
 * which copy of an application is kept. Nothing is cached between calls; the other methods pass
 * straight to SimBundles.
 */
#include "platform/sim/sim_app_catalogue.h"

#include <set>
#include <string_view>

namespace handrel::sim {
namespace {

constexpr std::string_view kAppSuffix = ".app";

bool endsWithApp(std::string_view name) {
  // The length check comes first because the subtraction would wrap on a shorter name. Case
  // matters: "Notes.APP" does not match.
  return name.size() >= kAppSuffix.size() && name.substr(name.size() - kAppSuffix.size()) == kAppSuffix;
}

// The loctable entry of the preferred localization.
std::optional<std::string> loctableName(SimBundles& bundles, const Bundle& bundle) {
  // Only the first choice is tried. If the table has no entry for it, the result is empty and
  // localizedName falls back to the display name.
  const auto chosen = bundles.preferredLocalizations(bundle.localizations);
  if (chosen.empty()) return std::nullopt;
  const std::string& localization = chosen.front();
  auto table = bundles.resourcePath(bundle, "InfoPlist", "loctable");
  if (!table) return std::nullopt;
  auto dictionary = bundles.readDictionary(*table);
  if (!dictionary || !dictionary->is_object()) return std::nullopt;
  auto entry = dictionary->find(localization);
  if (entry == dictionary->end() || !entry->is_object()) return std::nullopt;
  auto value = entry->find("CFBundleDisplayName");
  // Tried only when the display name is absent; one that is present but not a string ends the
  // search without a name.
  if (value == entry->end()) value = entry->find("CFBundleName");
  if (value == entry->end() || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

// The display name of a bundle before the suffix is dropped.
std::string localizedName(SimBundles& bundles, const std::string& path, const Bundle& bundle) {
  if (auto indexed = bundles.metadataDisplayName(path);
      indexed && indexed->is_string() && !indexed->get_ref<const std::string&>().empty()) {
    return indexed->get<std::string>();
  }
  if (auto localized = loctableName(bundles, bundle)) return *localized;
  return bundles.displayName(path);
}

// The catalogue as it is being built.
class Walk {
 public:
  explicit Walk(SimBundles& bundles) : bundles_(bundles) {}

  void scanRoot(const std::string& root) {
    auto entries = bundles_.listDirectory(root);
    if (!entries) return;
    for (const std::string& name : *entries) {
      const std::string full = root + "/" + name;
      // A name with the suffix is treated as a bundle and not searched for further applications
      // inside it.
      if (endsWithApp(name)) {
        add(full);
      } else if (bundles_.isDirectory(full)) {
        auto inner = bundles_.listDirectory(full);
        if (!inner) continue;
        for (const std::string& innerName : *inner)
          if (endsWithApp(innerName)) add(full + "/" + innerName);
      }
    }
  }

  std::vector<platform::InstalledApp> take() { return std::move(records_); }

 private:
  void add(const std::string& path) {
    auto bundle = bundles_.loadBundle(path);
    if (!bundle || !bundle->identifier || bundle->identifier->empty()) return;
    // /Applications/Utilities is reached twice, as a folder inside /Applications and as a root of
    // its own; the repeats stop here.
    if (!seen_.insert(*bundle->identifier).second) return;
    std::string name = localizedName(bundles_, path, *bundle);
    if (endsWithApp(name)) name.erase(name.size() - kAppSuffix.size());
    std::string alt = name;
    auto bundleName = bundle->infoDictionary.find("CFBundleName");
    // Taken as written: a CFBundleName of "Notes.app" keeps its suffix here, while the main name
    // becomes "Notes".
    if (bundleName != bundle->infoDictionary.end() && bundleName->is_string()) alt = bundleName->get<std::string>();
    records_.push_back(platform::InstalledApp{*bundle->identifier, std::move(name), std::move(alt), path});
  }

  SimBundles& bundles_;
  std::set<std::string> seen_;
  std::vector<platform::InstalledApp> records_;
};

}  // namespace

std::vector<platform::InstalledApp> SimAppCatalogue::installedApplications() {
  Walk walk(bundles_);
  for (const std::string& root :
       {std::string("/Applications"), std::string("/Applications/Utilities"), std::string("/System/Applications"),
        std::string("/System/Applications/Utilities"), bundles_.homeDirectory() + "/Applications"})
    walk.scanRoot(root);
  return walk.take();
}

bool SimAppCatalogue::exists(const std::string& path) { return bundles_.exists(path); }

std::optional<Image> SimAppCatalogue::iconForFile(const std::string& path, int64_t) {
  return bundles_.iconForFile(path);
}

}  // namespace handrel::sim
