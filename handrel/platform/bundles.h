#pragma once
// Files and application bundles: directory listings, bundle information,
// localizations, display names and file icons.

#include <optional>
#include <string>
#include <vector>

#include "image.h"
#include "json.h"

namespace handrel::platform {

// A loaded bundle.
struct Bundle {
  std::string path;
  std::optional<std::string> identifier;
  Json infoDictionary = Json::object();  // values as the bundle has them
  std::vector<std::string> localizations;
};

class Bundles {
 public:
  virtual ~Bundles() = default;

  // Entry names of a directory, in listing order; absent when it cannot be
  // listed.
  virtual std::optional<std::vector<std::string>> listDirectory(const std::string& path) = 0;
  virtual bool exists(const std::string& path) = 0;
  virtual bool isDirectory(const std::string& path) = 0;
  virtual std::string homeDirectory() = 0;

  // Loads the bundle at a path; absent when it cannot be loaded.
  virtual std::optional<Bundle> loadBundle(const std::string& path) = 0;
  // Path of a resource of a bundle, when it exists.
  virtual std::optional<std::string> resourcePath(const Bundle& bundle, const std::string& name,
                                                  const std::string& extension) = 0;
  // The platform's choice of preferred localizations from a list, for the
  // user's preferred languages.
  virtual std::vector<std::string> preferredLocalizations(const std::vector<std::string>& available) = 0;
  // The metadata index's display-name attribute of a file, as stored
  // (possibly not a string); absent when there is no item or no attribute.
  virtual std::optional<Json> metadataDisplayName(const std::string& path) = 0;
  // A property-list file read as a dictionary; absent when it does not read
  // as one.
  virtual std::optional<Json> readDictionary(const std::string& path) = 0;
  // The name the file manager shows for a path.
  virtual std::string displayName(const std::string& path) = 0;
  // The workspace's icon for a file or folder, as an image of its own size;
  // absent when there is none.
  virtual std::optional<Image> iconForFile(const std::string& path) = 0;
};

}  // namespace handrel::platform
