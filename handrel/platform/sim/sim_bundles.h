#pragma once
// Simulated files and application bundles: a read-only file tree built from
// the scene. Every path named in the scene exists, and so do its parent
// folders; folders list their entries in byte order of the names. Bundles
// carry an information dictionary, localizations, an optional localized
// information table, a metadata-index display name and an icon.
//
// Scene keys: "home", "preferred_languages", "bundles", "files"
// (docs/scenes.md, section Bundles).

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/json.h"
#include "platform/sim/scene.h"
#include "values/image.h"

namespace handrel::sim {

// A loaded bundle.
struct Bundle {
  std::string path;
  std::optional<std::string> identifier;
  Json infoDictionary = Json::object();  // values as the bundle has them
  std::vector<std::string> localizations;
};

// The file tree behind the simulated catalogue (SimAppCatalogue).
class SimBundles {
 public:
  // Throws std::runtime_error for a malformed entry or an icon file that
  // cannot be read as PNG, so a scene's mistakes show at start-up.
  explicit SimBundles(const Scene& scene);

  // Entry names of a folder, in byte order; absent when it cannot be listed.
  std::optional<std::vector<std::string>> listDirectory(const std::string& path);
  bool exists(const std::string& path);
  bool isDirectory(const std::string& path);
  std::string homeDirectory();
  // The bundle at a path (any loadable folder, with an identifier only for
  // bundle entries); absent when it cannot be loaded.
  std::optional<Bundle> loadBundle(const std::string& path);
  // Path of a resource of a bundle, when it exists.
  std::optional<std::string> resourcePath(const Bundle& bundle, const std::string& name, const std::string& extension);
  // The first available localization matching a preferred language exactly,
  // else one with the same base language ("ko" and "ko-KR"), trying the
  // languages in order; else the first available one; empty only for an
  // empty list.
  std::vector<std::string> preferredLocalizations(const std::vector<std::string>& available);
  // The metadata index's display name as stored (possibly not a string);
  // absent when there is no attribute.
  std::optional<Json> metadataDisplayName(const std::string& path);
  // A property-list file read as a dictionary; absent when it is not one.
  std::optional<Json> readDictionary(const std::string& path);
  // The entry's "display_name", else the last component of the path.
  std::string displayName(const std::string& path);
  // The entry's icon (a PNG file or a solid colour), a 32 × 32 grey generic
  // icon when it names none, nothing for "icon": null or a missing path.
  std::optional<Image> iconForFile(const std::string& path);

  // Adds a bundle entry of the scene's "bundles" form, as if an application
  // were installed now. Not synchronised: call it between requests.
  void install(const Json& bundleEntry);

 private:
  struct Node {
    bool directory = false;
    bool listable = true;
    bool loadable = true;
    std::optional<Bundle> bundle;  // for bundle entries
    std::optional<Json> metadataName;
    std::optional<std::string> displayName;
    std::optional<Image> icon;               // absent: no icon at all
    std::optional<Json> dictionary;          // a property-list file's content
  };

  Node& addPath(const std::string& path, bool directory);
  void readEntry(const Scene& scene, const Json& entry, Node& node);
  void addBundle(const Scene& scene, const Json& entry);
  const Node* find(const std::string& path) const;

  std::string sceneDirectory_;  // icon files of installed bundles resolve against it
  std::string home_;
  std::vector<std::string> preferredLanguages_;
  std::map<std::string, Node> nodes_;
  std::map<std::string, std::set<std::string>> children_;
};

}  // namespace handrel::sim
