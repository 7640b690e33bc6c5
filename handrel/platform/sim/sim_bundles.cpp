/*
 * Holds a simulated file tree in memory: one map from absolute path to node, another from each
 * folder to the names inside it. The constructor fills both from the scene's "files" and then its
 * "bundles", and install adds further bundles by the same route. All paths go in through addPath,
 * which also creates missing parent folders and so keeps the two maps in step. Lookups compare the
 * exact path string and answer empty for most things they don't know, while malformed entries
 * throw as they are loaded.
 */
#include "platform/sim/sim_bundles.h"

#include <stdexcept>

#include "image/draw.h"
#include "image/png.h"

namespace handrel::sim {
namespace {

constexpr const char* kLoctablePath = "/Contents/Resources/InfoPlist.loctable";

Image genericIcon() {
  Image icon(32, 32);
  image::fillRect(icon, image::PixelRect{0, 0, 32, 32}, Color{0.6, 0.6, 0.6, 1});
  return icon;
}

// "/a/b" gives "/a" and "/a" gives "/", so repeated calls reach the root, which ends the loop in
// addPath.
std::string parentOf(const std::string& path) {
  auto slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

std::string lastComponent(const std::string& path) {
  auto slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "pt-BR" and "pt_PT" both give "pt"; a code without a separator is returned whole.
std::string baseLanguage(const std::string& code) { return code.substr(0, code.find_first_of("-_")); }

std::string requirePath(const Json& entry, const char* list) {
  std::string path = stringOr(entry, "path", "");
  // The length test rejects an empty path before its first character is read, and also "/" itself.
  // A trailing slash is refused because "/a/" and "/a" would be two different keys in the maps.
  if (path.size() < 2 || path[0] != '/' || path.back() == '/')
    throw std::runtime_error(std::string(list) + ": every entry needs an absolute \"path\" (got " + entry.dump() +
                             ")");
  return path;
}

// An icon as the scene gives it: a PNG file or {"color": [r, g, b(, a)],
// "width", "height"} in bytes and pixels.
Image iconOf(const Scene& scene, const Json& spec) {
  if (spec.is_string()) {
    const std::string file = scene.resolve(spec.get<std::string>());
    auto image = image::readPngFile(file);
    if (!image) throw std::runtime_error("icon is not a readable PNG: " + file);
    return *image;
  }
  const Json& color = arrayOrEmpty(spec, "color");
  if (!spec.is_object() || color.size() < 3 || color.size() > 4)
    throw std::runtime_error("icon must be a PNG file name or {\"color\": [r, g, b, a]}: " + spec.dump());
  // Alpha starts at 255, so [255, 0, 0] is opaque red once the components are divided by 255
  // below.
  double c[4] = {0, 0, 0, 255};
  for (size_t k = 0; k < color.size(); ++k) c[k] = color[k].is_number() ? color[k].get<double>() : 0;
  // The height follows the width when left out: a width of 64 alone makes a 64 by 64 icon.
  const int64_t width = integerOr(spec, "width", 32), height = integerOr(spec, "height", width);
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096)
    throw std::runtime_error("icon size out of 1 ... 4096: " + spec.dump());
  Image icon(width, height);
  image::fillRect(icon, image::PixelRect{0, 0, width, height}, Color{c[0] / 255, c[1] / 255, c[2] / 255, c[3] / 255});
  return icon;
}

}  // namespace

SimBundles::SimBundles(const Scene& scene)
    : sceneDirectory_(scene.directory), home_(stringOr(scene.root, "home", "/Users/user")) {
  for (const Json& language : arrayOrEmpty(scene.root, "preferred_languages"))
    if (language.is_string()) preferredLanguages_.push_back(language.get<std::string>());
  // Applies only when the key is absent. An empty list stays empty, and preferredLocalizations
  // then picks the first available localization.
  if (!scene.root.contains("preferred_languages")) preferredLanguages_ = {"en"};

  // The root exists before any entry is read, so it can be listed even in an empty scene.
  nodes_["/"].directory = true;
  nodes_["/"].icon = genericIcon();
  for (const Json& entry : arrayOrEmpty(scene.root, "files")) {
    Node& node = addPath(requirePath(entry, "files"), boolOr(entry, "directory", false));
    node.listable = boolOr(entry, "listable", true);
    readEntry(scene, entry, node);
  }
  // Bundles are folders, so one whose path was listed under "files" as a plain file makes addPath
  // throw.
  for (const Json& entry : arrayOrEmpty(scene.root, "bundles")) addBundle(scene, entry);
}

// Passes the stored scene directory on, so that icon file names resolve as they did for the
// bundles read at construction. Installing over an existing path replaces its bundle, but the
// names, icon and loctable stay where the new entry leaves them out.
void SimBundles::install(const Json& bundleEntry) { addBundle(Scene::fromJson(Json::object(), sceneDirectory_), bundleEntry); }

void SimBundles::addBundle(const Scene& scene, const Json& entry) {
  const std::string path = requirePath(entry, "bundles");
  Node& node = addPath(path, true);
  readEntry(scene, entry, node);
  node.loadable = boolOr(entry, "loadable", true);
  Bundle bundle;
  bundle.path = path;
  bundle.infoDictionary = objectOrEmpty(entry, "info");
  // "bundle_id" wins over an identifier inside "info", and is written into the dictionary so that
  // both places agree.
  if (entry.contains("bundle_id")) bundle.infoDictionary["CFBundleIdentifier"] = entry["bundle_id"];
  auto identifier = bundle.infoDictionary.find("CFBundleIdentifier");
  if (identifier != bundle.infoDictionary.end() && identifier->is_string())
    bundle.identifier = identifier->get<std::string>();
  for (const Json& localization : arrayOrEmpty(entry, "localizations"))
    if (localization.is_string()) bundle.localizations.push_back(localization.get<std::string>());
  node.bundle = std::move(bundle);
  // addPath also creates the Contents and Resources folders on the way, which lets resourcePath
  // find the table.
  if (entry.contains("loctable")) addPath(path + kLoctablePath, false).dictionary = entry["loctable"];
}

SimBundles::Node& SimBundles::addPath(const std::string& path, bool directory) {
  auto [it, added] = nodes_.try_emplace(path);
  Node& node = it->second;
  // Naming a path again is fine while the kind agrees, as when a folder first made as a parent
  // later gets its own entry.
  if (!added && node.directory != directory)
    throw std::runtime_error("the scene names " + path + " both as a folder and as a file");
  node.directory = directory;
  if (added) node.icon = genericIcon();
  // Parents, up to the root, become folders.
  std::string child = path;
  // For "/A/B.app" this records "B.app" under "/A", then "A" under "/". The node reference taken
  // above is returned after these insertions, so nodes_ must be a container whose elements keep
  // their address as it grows.
  while (child != "/") {
    const std::string parent = parentOf(child);
    children_[parent].insert(lastComponent(child));
    auto [parentIt, parentAdded] = nodes_.try_emplace(parent);
    if (parentAdded) {
      parentIt->second.directory = true;
      parentIt->second.icon = genericIcon();
    } else if (!parentIt->second.directory) {
      throw std::runtime_error("the scene names " + parent + " both as a file and as a folder");
    }
    child = parent;
  }
  return node;
}

// Changes just the fields the entry names. The metadata name is kept as raw JSON of any type, so
// its reader has to check for a string.
void SimBundles::readEntry(const Scene& scene, const Json& entry, Node& node) {
  if (entry.contains("metadata_name")) node.metadataName = entry["metadata_name"];
  if (auto name = entry.find("display_name"); name != entry.end() && name->is_string())
    node.displayName = name->get<std::string>();
  if (auto icon = entry.find("icon"); icon != entry.end()) {
    // A null icon removes the grey default, whereas leaving the key out keeps it.
    if (icon->is_null()) node.icon.reset();
    else node.icon = iconOf(scene, *icon);
  }
}

const SimBundles::Node* SimBundles::find(const std::string& path) const {
  auto it = nodes_.find(path);
  return it == nodes_.end() ? nullptr : &it->second;
}

std::optional<std::vector<std::string>> SimBundles::listDirectory(const std::string& path) {
  const Node* node = find(path);
  if (!node || !node->directory || !node->listable) return std::nullopt;
  auto it = children_.find(path);
  // A folder with nothing in it gives an empty list, which callers can tell from the nullopt for a
  // missing path, a file or an unlistable folder.
  if (it == children_.end()) return std::vector<std::string>{};
  return std::vector<std::string>(it->second.begin(), it->second.end());
}

bool SimBundles::exists(const std::string& path) { return find(path) != nullptr; }

bool SimBundles::isDirectory(const std::string& path) {
  const Node* node = find(path);
  return node && node->directory;
}

std::string SimBundles::homeDirectory() { return home_; }

std::optional<Bundle> SimBundles::loadBundle(const std::string& path) {
  const Node* node = find(path);
  if (!node || !node->directory || !node->loadable) return std::nullopt;
  if (node->bundle) return node->bundle;
  Bundle plain;  // any folder loads, without an identifier
  plain.path = path;
  return plain;
}

std::optional<std::string> SimBundles::resourcePath(const Bundle& bundle, const std::string& name,
                                                    const std::string& extension) {
  // An empty extension adds no dot, so the name is used as it stands.
  const std::string path = bundle.path + "/Contents/Resources/" + name + (extension.empty() ? "" : "." + extension);
  if (!exists(path)) return std::nullopt;
  return path;
}

std::vector<std::string> SimBundles::preferredLocalizations(const std::vector<std::string>& available) {
  if (available.empty()) return {};
  // Each language tries an exact match, then one on the base language, before the next language
  // gets a turn. With "pt-BR", "en" preferred and "en", "pt-PT" available, the answer is "pt-PT",
  // although "en" would match exactly.
  for (const std::string& language : preferredLanguages_) {
    for (const std::string& localization : available)
      if (localization == language) return {localization};
    for (const std::string& localization : available)
      if (baseLanguage(localization) == baseLanguage(language)) return {localization};
  }
  return {available.front()};
}

std::optional<Json> SimBundles::metadataDisplayName(const std::string& path) {
  const Node* node = find(path);
  if (!node) return std::nullopt;
  return node->metadataName;
}

std::optional<Json> SimBundles::readDictionary(const std::string& path) {
  const Node* node = find(path);
  // A table that is not a JSON object gives nullopt here even though resourcePath finds its file.
  if (!node || !node->dictionary || !node->dictionary->is_object()) return std::nullopt;
  return node->dictionary;
}

std::string SimBundles::displayName(const std::string& path) {
  const Node* node = find(path);
  if (node && node->displayName) return *node->displayName;
  // Also answers for an unknown path, so callers get a name in any case.
  return lastComponent(path);
}

std::optional<Image> SimBundles::iconForFile(const std::string& path) {
  const Node* node = find(path);
  if (!node) return std::nullopt;
  // Empty when the scene set the icon to null, the same answer as for an unknown path.
  return node->icon;
}

}  // namespace handrel::sim
