// Application catalogue: one record per identifier, every field filled, every
// path existing; the same answer twice; nothing for paths that name nothing;
// icons as whole RGBA images.

#include <set>

#include "backend_factory.h"
#include "platform/app_catalogue.h"

namespace handrel::contract {
namespace {

// Both tests ask for lists of at least one usable entry, so a catalogue that returns nothing fails
// instead of passing through empty loops.
class AppCatalogueContract : public ContractTest {};

constexpr const char* kMissingPath = "/nonexistent-contract-path/App";

TEST_P(AppCatalogueContract, GivesOneCompleteRecordPerIdentifier) {
  auto& catalogue = platform().catalogue;
  const auto apps = catalogue.installedApplications();
  ASSERT_FALSE(apps.empty());
  std::set<std::string> identifiers;
  for (const platform::InstalledApp& app : apps) {
    SCOPED_TRACE(app.path);
    EXPECT_FALSE(app.identifier.empty());
    // `second` is false when the set already holds the identifier, so a repeat is reported by name
    // and the loop goes on.
    EXPECT_TRUE(identifiers.insert(app.identifier).second) << "twice: " << app.identifier;
    EXPECT_FALSE(app.name.empty());
    EXPECT_FALSE(app.alternativeName.empty());
    EXPECT_TRUE(catalogue.exists(app.path));
  }
  const auto again = catalogue.installedApplications();
  ASSERT_EQ(again.size(), apps.size());
  // Entries are compared by position, so a repeated call must keep the order too. The size
  // assertion above keeps `again[k]` in range.
  for (size_t k = 0; k < apps.size(); ++k) {
    EXPECT_EQ(again[k].identifier, apps[k].identifier);
    EXPECT_EQ(again[k].path, apps[k].path);
  }
}

TEST_P(AppCatalogueContract, IconsAreWholeImagesAndMissingPathsHaveNone) {
  auto& catalogue = platform().catalogue;
  EXPECT_FALSE(catalogue.exists(kMissingPath));
  EXPECT_FALSE(catalogue.iconForFile(kMissingPath, 64));
  int icons = 0;
  for (const platform::InstalledApp& app : catalogue.installedApplications()) {
    auto icon = catalogue.iconForFile(app.path, 64);
    // An application may lack an icon. The count checked after the loop keeps the test from
    // passing when they all do.
    if (!icon) continue;
    ++icons;
    EXPECT_GT(icon->width, 0) << app.path;
    EXPECT_GT(icon->height, 0) << app.path;
    // Four bytes per pixel and no row padding: a 64 by 64 icon holds 16384 bytes.
    EXPECT_EQ(icon->rgba.size(), static_cast<size_t>(icon->width * icon->height * 4)) << app.path;
  }
  EXPECT_GT(icons, 0);
}

HANDREL_CONTRACT_SUITE(AppCatalogueContract);

}  // namespace
}  // namespace handrel::contract
