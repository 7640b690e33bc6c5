#include "platform/sim/sim_bundles.h"

namespace handrel::sim {

SimBundles::SimBundles(const Scene& scene) : home_(stringOr(scene.root, "home", "/Users/user")) {}

std::optional<std::vector<std::string>> SimBundles::listDirectory(const std::string&) { return std::nullopt; }
bool SimBundles::exists(const std::string&) { return false; }
bool SimBundles::isDirectory(const std::string&) { return false; }
std::string SimBundles::homeDirectory() { return home_; }
std::optional<platform::Bundle> SimBundles::loadBundle(const std::string&) { return std::nullopt; }
std::optional<std::string> SimBundles::resourcePath(const platform::Bundle&, const std::string&,
                                                    const std::string&) {
  return std::nullopt;
}
std::vector<std::string> SimBundles::preferredLocalizations(const std::vector<std::string>&) { return {}; }
std::optional<Json> SimBundles::metadataDisplayName(const std::string&) { return std::nullopt; }
std::optional<Json> SimBundles::readDictionary(const std::string&) { return std::nullopt; }
std::string SimBundles::displayName(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
std::optional<Image> SimBundles::iconForFile(const std::string&) { return std::nullopt; }

}  // namespace handrel::sim
