/*
 * Follows an icon from its name to its pixels: IconTheme finds a file for a name and size,
 * loadIconImage draws it into a square, and XdgAppCatalogue joins both with the desktop entries.
 * The fixture icons have distinct flat colours, so a single pixel often tells which file was
 * chosen. As with the index, the environment must be set before a theme or index is read from it.
 * The last test runs on the machine's own entries and so needs some installed.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>

#include "platform/linux/xdg/desktop_entry_index.h"
#include "platform/linux/xdg/file_icon_names.h"
#include "platform/linux/xdg/icon_image.h"
#include "platform/linux/xdg/icon_theme.h"
#include "platform/linux/xdg/icon_theme_cache.h"
#include "platform/linux/xdg/xdg_app_catalogue.h"
#include "xdg_test_environment.h"

namespace handrel::linux_desktop {
namespace {

using testing::kXdgFixtures;
using testing::ScopedEnvironment;
using testing::useXdgFixtures;
using Rgba = std::array<int, 4>;

// Returns red, green, blue and straight alpha. x and y must lie inside the image, as nothing is
// checked here.
Rgba pixelAt(const Image& image, int64_t x, int64_t y) {
  const uint8_t* p = image.pixel(x, y);
  return {p[0], p[1], p[2], p[3]};
}

// Strips the fixture root, so the expected paths hold wherever the source tree lies. A failed
// look-up becomes "(none)", which the tables can list like a path.
std::string relative(const std::optional<std::string>& file) {
  if (!file) return "(none)";
  return std::filesystem::path(*file).lexically_relative(kXdgFixtures).string();
}

TEST(XdgIconTheme, ChainFollowsSettingsInheritsAndHicolor) {
  ScopedEnvironment environment;
  useXdgFixtures(environment);
  EXPECT_EQ(IconTheme::userThemeName(), "FixtureTheme");
  // FixtureBase inherits FixtureTheme back: the loop is read once.
  EXPECT_EQ(IconTheme::fromEnvironment().chain(),
            (std::vector<std::string>{"FixtureTheme", "FixtureBase", "hicolor"}));
  // With no settings to read in either place, the theme name falls back to the default.
  environment.set("XDG_CONFIG_HOME", ::testing::TempDir() + "/handrel-no-settings");
  environment.set("XDG_CONFIG_DIRS", ::testing::TempDir() + "/handrel-no-settings");
  EXPECT_EQ(IconTheme::userThemeName(), "Adwaita");
}

TEST(XdgIconTheme, PicksTheClosestSizeThenParentsHicolorAndPixmaps) {
  ScopedEnvironment environment;
  useXdgFixtures(environment);
  const IconTheme theme = IconTheme::fromEnvironment();
  struct Case {
    std::vector<std::string> names;
    int size;
    const char* file;
  };
  // Distance decides within a theme: at 24 the 16 pixel icon is 8 away and the 48 pixel one 24, so
  // the smaller wins. Themes are searched before names: fixture-viewer comes earlier in its list,
  // yet fixture-editor is returned because the first theme has it and fixture-viewer is found in
  // the parent. The last name holds a path that ends at a real file in FixtureBase, but names with
  // folders in them find nothing.
  const Case cases[] = {
      {{"fixture-editor"}, 16, "home/icons/FixtureTheme/16x16/apps/fixture-editor.png"},
      {{"fixture-editor"}, 24, "home/icons/FixtureTheme/16x16/apps/fixture-editor.png"},
      {{"fixture-editor"}, 32, "home/icons/FixtureTheme/16x16/apps/fixture-editor.png"},  // theme before parent
      {{"fixture-editor"}, 47, "home/icons/FixtureTheme/48x48/apps/fixture-editor.png"},  // threshold
      {{"fixture-editor"}, 56, "home/icons/FixtureTheme/48x48/apps/fixture-editor.png"},  // tie: first listed
      {{"fixture-editor"}, 64, "home/icons/FixtureTheme/scalable/apps/fixture-editor.svg"},
      {{"fixture-editor"}, 900, "home/icons/FixtureTheme/scalable/apps/fixture-editor.svg"},
      {{"fixture-viewer"}, 64, "system/icons/FixtureBase/32x32/apps/fixture-viewer.png"},  // @2 ignored
      {{"fixture-hicolor-only"}, 16, "system/icons/hicolor/48x48/apps/fixture-hicolor-only.png"},
      {{"fixture-legacy"}, 48, "system/pixmaps/fixture-legacy.xpm"},
      {{"missing", "fixture-viewer", "fixture-editor"}, 16, "home/icons/FixtureTheme/16x16/apps/fixture-editor.png"},
      {{"missing", "fixture-hicolor-only"}, 16, "system/icons/hicolor/48x48/apps/fixture-hicolor-only.png"},
      {{"missing"}, 16, "(none)"},
      {{"../FixtureBase/32x32/apps/fixture-viewer"}, 32, "(none)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(relative(theme.lookup(c.names, c.size)), c.file) << c.names.back() << " at " << c.size;
}

TEST(XdgIconThemeCache, KeepsTheThemeUntilItsLifetimeEndsOrTheEnvironmentChanges) {
  ScopedEnvironment environment;
  useXdgFixtures(environment);
  // A data folder of its own where an icon appears after the first look-up.
  const std::filesystem::path data = std::filesystem::path(::testing::TempDir()) / "handrel-icon-cache";
  // An icon left by an interrupted run would make the first look-up succeed, so the folder starts
  // out empty.
  std::filesystem::remove_all(data);
  std::filesystem::create_directories(data / "icons/hicolor/48x48/apps");
  // The unnamed stream closes at the end of the statement, so the index is completely written
  // before a cache reads it.
  std::ofstream(data / "icons/hicolor/index.theme") << "[Icon Theme]\nName=hicolor\nDirectories=48x48/apps\n\n"
                                                        "[48x48/apps]\nSize=48\nType=Fixed\n";
  environment.set("XDG_DATA_HOME", data.string());

  // One hour outlasts the test, so kept can change just through the environment. Zero seconds
  // makes fresh read the theme anew at each call.
  IconThemeCache kept(std::chrono::hours(1)), fresh(std::chrono::seconds(0));
  const auto first = kept.current();
  EXPECT_EQ(kept.current(), first) << "the same theme within its lifetime";
  // Has to run before the copy below: this miss is what makes the later hit prove that the folders
  // were read again.
  EXPECT_FALSE(fresh.current()->lookup({"late-icon"}, 48));
  std::filesystem::copy_file(kXdgFixtures + "/home/icons/FixtureTheme/48x48/apps/fixture-editor.png",
                             data / "icons/hicolor/48x48/apps/late-icon.png");
  EXPECT_FALSE(kept.current()->lookup({"late-icon"}, 48)) << "a kept theme does not see new icons";
  EXPECT_TRUE(fresh.current()->lookup({"late-icon"}, 48)) << "a new theme does";

  // Other settings name another theme: a new theme at once.
  environment.set("XDG_CONFIG_HOME", ::testing::TempDir() + "/handrel-no-settings");
  environment.set("XDG_CONFIG_DIRS", ::testing::TempDir() + "/handrel-no-settings");
  // The hour isn't over, so the changed variables alone must have caused the new theme.
  EXPECT_NE(kept.current(), first);
  EXPECT_EQ(kept.current()->chain().front(), "hicolor");  // no Adwaita in these folders
  std::filesystem::remove_all(data);
}

TEST(XdgIconImage, DrawsSvgAtTheEdgeAndScalesRasterIntoTheSquare) {
  const std::string themeFolder = kXdgFixtures + "/home/icons/FixtureTheme/";
  auto svg = loadIconImage(themeFolder + "scalable/apps/fixture-editor.svg", 100);
  ASSERT_TRUE(svg);
  EXPECT_EQ(svg->width, 100);
  EXPECT_EQ(svg->height, 100);
  EXPECT_EQ(pixelAt(*svg, 10, 10), (Rgba{0, 0, 255, 255}));  // the rectangle fills the top half
  EXPECT_EQ(pixelAt(*svg, 90, 45), (Rgba{0, 0, 255, 255}));
  // Row 75 of 100 lies in the lower half, which stays fully transparent.
  EXPECT_EQ(pixelAt(*svg, 50, 75)[3], 0);

  auto scaled = loadIconImage(themeFolder + "48x48/apps/fixture-editor.png", 20);
  ASSERT_TRUE(scaled);
  EXPECT_EQ(scaled->width, 20);
  // Opposite corners are checked because scaling 48 down to 20 could blend the border with
  // transparency. Both must keep the full colour.
  EXPECT_EQ(pixelAt(*scaled, 0, 0), (Rgba{0, 255, 0, 255}));
  EXPECT_EQ(pixelAt(*scaled, 19, 19), (Rgba{0, 255, 0, 255}));

  // 16 × 8 with half alpha: centred vertically, alpha kept straight.
  auto wide = loadIconImage(themeFolder + "16x16/apps/fixture-wide.png", 16);
  ASSERT_TRUE(wide);
  EXPECT_EQ(pixelAt(*wide, 8, 1)[3], 0);
  EXPECT_EQ(pixelAt(*wide, 8, 8), (Rgba{255, 0, 0, 128}));
  EXPECT_EQ(pixelAt(*wide, 8, 14)[3], 0);

  auto xpm = loadIconImage(kXdgFixtures + "/system/pixmaps/fixture-legacy.xpm", 4);
  ASSERT_TRUE(xpm);
  EXPECT_EQ(pixelAt(*xpm, 0, 0), (Rgba{0x10, 0x20, 0x30, 255}));
  EXPECT_EQ(pixelAt(*xpm, 1, 1)[3], 0);

  // A file that isn't an image, a missing file and an edge of 0 each give an empty result.
  EXPECT_FALSE(loadIconImage(kXdgFixtures + "/files/notes.txt", 16));
  EXPECT_FALSE(loadIconImage(kXdgFixtures + "/no/such/file.png", 16));
  EXPECT_FALSE(loadIconImage(themeFolder + "16x16/apps/fixture-editor.png", 0));
}

TEST(XdgFileIconNames, ContentTypeNamesEndInGenericOnes) {
  auto text = fileIconNames(kXdgFixtures + "/files/notes.txt");
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.front(), "text-plain");
  // The generic name must appear once, even if it comes from more than one source.
  EXPECT_EQ(std::count(text.begin(), text.end(), "text-x-generic"), 1);
  for (const std::string& name : text) EXPECT_EQ(name.find("symbolic"), std::string::npos) << name;
  auto folder = fileIconNames(kXdgFixtures + "/files/folder");
  ASSERT_FALSE(folder.empty());
  // Names run from specific to general, so the plain folder name is the last resort.
  EXPECT_EQ(folder.back(), "folder");
  // A missing file gets no names at all, not even generic ones, which is why iconForFile can
  // report it as having no icon.
  EXPECT_TRUE(fileIconNames(kXdgFixtures + "/files/none").empty());
}

TEST(XdgAppCatalogue, IconsOfEntriesAndFiles) {
  ScopedEnvironment environment;
  useXdgFixtures(environment);
  XdgAppCatalogue catalogue;
  struct Case {
    std::string path;
    int64_t edge;
    Rgba centre;  // the pixel at the centre of the image
  };
  // The first two cases ask for one entry at two sizes and get two different files, red at 16 and
  // green at 48. The system's copy of the editor entry is shadowed in the index, yet its path
  // still yields its own icon: the path decides here, not the id.
  const Case cases[] = {
      {kXdgFixtures + "/home/applications/org.example.Editor.desktop", 16, {255, 0, 0, 255}},
      {kXdgFixtures + "/home/applications/org.example.Editor.desktop", 48, {0, 255, 0, 255}},
      {kXdgFixtures + "/home/applications/vendor/viewer.desktop", 32, {255, 255, 0, 255}},
      // No Icon key: the generic application icon.
      {kXdgFixtures + "/system/applications/org.example.Editor.desktop", 48, {128, 128, 128, 255}},
      {kXdgFixtures + "/files/notes.txt", 48, {10, 20, 30, 255}},
      {kXdgFixtures + "/files/folder", 48, {200, 150, 50, 255}},
  };
  for (const Case& c : cases) {
    auto icon = catalogue.iconForFile(c.path, c.edge);
    ASSERT_TRUE(icon) << c.path;
    EXPECT_EQ(icon->width, c.edge) << c.path;
    EXPECT_EQ(icon->height, c.edge) << c.path;
    // An even edge has no single middle pixel. This takes the one right of and above the centre,
    // for example (24, 23) at 48.
    EXPECT_EQ(pixelAt(*icon, c.edge / 2, c.edge / 2 - 1), c.centre) << c.path << " at " << c.edge;
  }
  // At 128 the theme picks the SVG, whose blue covers the top half, hence a pixel in row 10.
  auto svg = catalogue.iconForFile(kXdgFixtures + "/home/applications/org.example.Editor.desktop", 128);
  ASSERT_TRUE(svg);
  EXPECT_EQ(pixelAt(*svg, 64, 10), (Rgba{0, 0, 255, 255}));
  EXPECT_FALSE(catalogue.iconForFile(kXdgFixtures + "/files/none", 48));
  EXPECT_FALSE(catalogue.iconForFile("", 48));
}

TEST(XdgAppCatalogue, EntryIconGivenAsAnAbsolutePath) {
  ScopedEnvironment environment;
  useXdgFixtures(environment);
  const std::string entry = ::testing::TempDir() + "/handrel-absolute-icon.desktop";
  // The path in Icon is used as it stands, without a theme look-up, and the 48 pixel file is
  // scaled to the 24 asked for. The stream closes with the statement, so the entry is complete
  // when it is read.
  std::ofstream(entry) << "[Desktop Entry]\nType=Application\nName=Absolute\nExec=fixture-tool\nIcon="
                       << kXdgFixtures << "/system/icons/hicolor/48x48/apps/fixture-hicolor-only.png\n";
  auto icon = XdgAppCatalogue().iconForFile(entry, 24);
  // Removed before the assertion, which would otherwise return early on failure and leave the file
  // behind.
  std::filesystem::remove(entry);
  ASSERT_TRUE(icon);
  EXPECT_EQ(pixelAt(*icon, 12, 12), (Rgba{0, 255, 255, 255}));
}

TEST(XdgAppCatalogue, InstalledApplicationsFromFixtures) {
  ScopedEnvironment environment;
  useXdgFixtures(environment, "ko");
  XdgAppCatalogue catalogue;
  const auto apps = catalogue.installedApplications();
  std::vector<std::string> ids;
  for (const platform::InstalledApp& app : apps) ids.push_back(app.identifier);
  // The eight indexed entries without the three that aren't shown: background-tool, kde-only and
  // needs-missing. broken-exec stays in the list although launchArgv fails for it, so being listed
  // doesn't promise that an app can start.
  EXPECT_EQ(ids, (std::vector<std::string>{"org.example.Editor.desktop", "vendor-viewer.desktop",
                                           "broken-exec.desktop", "not-in-gnome.desktop",
                                           "terminal-tool.desktop"}));
  ASSERT_FALSE(apps.empty());
  EXPECT_EQ(apps[0].name, "편집기");
  // The alternative name is the untranslated one, which lets an app be found by either. Without a
  // translation both are equal, as for Broken Exec below.
  EXPECT_EQ(apps[0].alternativeName, "Editor");
  EXPECT_EQ(apps[0].path, kXdgFixtures + "/home/applications/org.example.Editor.desktop");
  EXPECT_EQ(apps[2].name, "Broken Exec");
  EXPECT_EQ(apps[2].alternativeName, "Broken Exec");
  EXPECT_TRUE(catalogue.exists(apps[0].path));
  EXPECT_TRUE(catalogue.exists(kXdgFixtures + "/files/folder"));
  EXPECT_FALSE(catalogue.exists(kXdgFixtures + "/files/none"));
  EXPECT_FALSE(catalogue.exists(""));
}

// The machine's own entries and icons, read as the user would see them.
TEST(XdgAppCatalogue, RealSystemEntriesAndIcons) {
  ScopedEnvironment environment;
  // Keeps the user's own entries out, while unsetting XDG_DATA_DIRS brings back the standard
  // system folders.
  environment.set("XDG_DATA_HOME", ::testing::TempDir() + "/handrel-empty-data-home");
  environment.set("XDG_DATA_DIRS", std::nullopt);
  XdgAppCatalogue catalogue;
  const auto apps = catalogue.installedApplications();
  // Read under the same variables as the catalogue, so the two can be compared entry by entry.
  const auto index = DesktopEntryIndex::fromEnvironment();
  ASSERT_FALSE(index.entries().empty()) << "no desktop entries installed in /usr/share/applications";
  for (const platform::InstalledApp& app : apps) {
    EXPECT_FALSE(app.identifier.empty());
    EXPECT_FALSE(app.name.empty()) << app.identifier;
    EXPECT_TRUE(catalogue.exists(app.path)) << app.path;
    ASSERT_NE(index.byId(app.identifier), nullptr) << app.identifier;
    EXPECT_TRUE(index.byId(app.identifier)->shown) << app.identifier;
  }
  // Every entry with an icon the theme has yields an opaque-centred image.
  int drawn = 0;
  for (const DesktopEntry& entry : index.entries()) {
    // Skips entries for which the theme has no file, since no image is promised for them. Entries
    // that aren't shown are still drawn.
    if (entry.icon.empty() || !IconTheme::fromEnvironment().lookup({entry.icon}, 64)) continue;
    auto icon = catalogue.iconForFile(entry.path, 64);
    ASSERT_TRUE(icon) << entry.id;
    EXPECT_EQ(icon->width, 64);
    int opaque = 0;
    // Alpha is each fourth byte, starting at 3. Pixels with some opacity are counted, and more
    // than 64 * 64 / 10 = 409 of the 4096 are required, which catches an image that loads but
    // stays blank.
    for (size_t i = 3; i < icon->rgba.size(); i += 4) opaque += icon->rgba[i] > 0;
    EXPECT_GT(opaque, 64 * 64 / 10) << entry.id << " drew almost nothing";
    ++drawn;
  }
  // Without this the test would pass even if the loop had skipped each entry.
  EXPECT_GT(drawn, 0) << "no installed application has a themed icon";
}

}  // namespace
}  // namespace handrel::linux_desktop
