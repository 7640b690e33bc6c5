/*
 * Answers every bundle query with a constant, ignoring its arguments and never touching the file
 * system. It keeps no state, so no call depends on an earlier one.
 */
#pragma once
// Bundles where there are none: nothing lists, loads or exists.

#include "platform/bundles.h"

namespace handrel::refused {

class RefusedBundles : public platform::Bundles {
 public:
  // Absent rather than an empty vector, which lets a caller tell a directory that cannot be listed
  // from one without entries.
  std::optional<std::vector<std::string>> listDirectory(const std::string&) override { return std::nullopt; }
  bool exists(const std::string&) override { return false; }
  bool isDirectory(const std::string&) override { return false; }
  std::string homeDirectory() override { return ""; }
  std::optional<platform::Bundle> loadBundle(const std::string&) override { return std::nullopt; }
  // loadBundle above never yields a Bundle, so one passed here was made elsewhere; it is ignored
  // too.
  std::optional<std::string> resourcePath(const platform::Bundle&, const std::string&, const std::string&) override {
    return std::nullopt;
  }
  std::vector<std::string> preferredLocalizations(const std::vector<std::string>&) override { return {}; }
  std::optional<Json> metadataDisplayName(const std::string&) override { return std::nullopt; }
  std::optional<Json> readDictionary(const std::string&) override { return std::nullopt; }
  std::string displayName(const std::string&) override { return ""; }
  std::optional<Image> iconForFile(const std::string&) override { return std::nullopt; }
};

}  // namespace handrel::refused
