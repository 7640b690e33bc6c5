#include "apps/installed_apps.h"

#include <set>

namespace handrel {
namespace {

constexpr std::string_view kAppSuffix = ".app";

bool endsWithApp(std::string_view name) {
  return name.size() >= kAppSuffix.size() && name.substr(name.size() - kAppSuffix.size()) == kAppSuffix;
}

// The catalogue as it is being built.
class Catalogue {
 public:
  explicit Catalogue(Context& context) : context_(context) {}

  void add(const std::string& path) {
    auto& bundles = context_.platform.bundles;
    auto bundle = bundles.loadBundle(path);
    if (!bundle || !bundle->identifier || bundle->identifier->empty()) return;
    if (!seen_.insert(*bundle->identifier).second) return;
    std::string name = localizedName(context_, path, *bundle);
    if (endsWithApp(name)) name.erase(name.size() - kAppSuffix.size());
    std::string alt = name;
    auto bundleName = bundle->infoDictionary.find("CFBundleName");
    if (bundleName != bundle->infoDictionary.end() && bundleName->is_string()) alt = bundleName->get<std::string>();
    records_.push_back(Json{{"bundle_id", *bundle->identifier}, {"name", name}, {"alt_name", alt}, {"path", path}});
  }

  void scanRoot(const std::string& root) {
    auto& bundles = context_.platform.bundles;
    auto entries = bundles.listDirectory(root);
    if (!entries) return;
    for (const std::string& name : *entries) {
      const std::string full = root + "/" + name;
      if (endsWithApp(name)) {
        add(full);
      } else if (bundles.exists(full) && bundles.isDirectory(full)) {
        auto inner = bundles.listDirectory(full);
        if (!inner) continue;
        for (const std::string& innerName : *inner)
          if (endsWithApp(innerName)) add(full + "/" + innerName);
      }
    }
  }

  Json take() { return std::move(records_); }

 private:
  Context& context_;
  std::set<std::string> seen_;
  Json records_ = Json::array();
};

// Step 2 of the naming: the loctable entry of the preferred localization.
std::optional<std::string> loctableName(platform::Bundles& bundles, const platform::Bundle& bundle) {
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
  if (value == entry->end()) value = entry->find("CFBundleName");
  if (value == entry->end() || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

}  // namespace

std::vector<std::string> installedAppRoots(platform::Bundles& bundles) {
  return {"/Applications", "/Applications/Utilities", "/System/Applications", "/System/Applications/Utilities",
          bundles.homeDirectory() + "/Applications"};
}

std::string localizedName(Context& context, const std::string& path, const platform::Bundle& bundle) {
  auto& bundles = context.platform.bundles;
  if (auto indexed = bundles.metadataDisplayName(path);
      indexed && indexed->is_string() && !indexed->get_ref<const std::string&>().empty()) {
    return indexed->get<std::string>();
  }
  if (auto localized = loctableName(bundles, bundle)) return *localized;
  return bundles.displayName(path);
}

const Json& installedApps(Context& context) {
  auto& cache = context.state.installedCache;
  if (cache) return *cache;
  Catalogue catalogue(context);
  for (const std::string& root : installedAppRoots(context.platform.bundles)) catalogue.scanRoot(root);
  cache = catalogue.take();
  return *cache;
}

}  // namespace handrel
