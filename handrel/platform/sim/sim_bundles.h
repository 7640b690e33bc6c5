#pragma once
// Simulated files and application bundles.
//
// Scene keys: "home" (docs/scenes.md).

#include "platform/bundles.h"
#include "platform/sim/scene.h"

namespace handrel::sim {

class SimBundles : public platform::Bundles {
 public:
  explicit SimBundles(const Scene& scene);

  std::optional<std::vector<std::string>> listDirectory(const std::string& path) override;
  bool exists(const std::string& path) override;
  bool isDirectory(const std::string& path) override;
  std::string homeDirectory() override;
  std::optional<platform::Bundle> loadBundle(const std::string& path) override;
  std::optional<std::string> resourcePath(const platform::Bundle& bundle, const std::string& name,
                                          const std::string& extension) override;
  std::vector<std::string> preferredLocalizations(const std::vector<std::string>& available) override;
  std::optional<Json> metadataDisplayName(const std::string& path) override;
  std::optional<Json> readDictionary(const std::string& path) override;
  std::string displayName(const std::string& path) override;
  std::optional<Image> iconForFile(const std::string& path) override;

 private:
  std::string home_;
};

}  // namespace handrel::sim
