/*
 * Builds a DesktopEntryIndex from fixture folders and checks which entries it keeps, how it names
 * them, how it finds them and how launchArgv turns them into a command. ScopedEnvironment comes
 * first in each test, useXdgFixtures or direct set calls then put the variables in place, and the
 * index is built after that, because it takes its folders, language and desktop from the
 * environment. A test that changes a variable builds another index to see the effect. The last
 * test covers dataFolders, which gives the folder order that decides which copy of an id wins.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/linux/xdg/desktop_entry_index.h"
#include "platform/linux/xdg/xdg_folders.h"
#include "xdg_test_environment.h"

namespace handrel::linux_desktop {
namespace {

using testing::kXdgFixtures;
using testing::ScopedEnvironment;
using testing::useXdgFixtures;

// Keeps the order of the index, so a comparison with this list checks precedence as well as
// content.
std::vector<std::string> ids(const DesktopEntryIndex& index) {
  std::vector<std::string> list;
  for (const DesktopEntry& entry : index.entries()) list.push_back(entry.id);
  return list;
}

TEST(XdgDesktopEntryIndex, FirstIdWinsAndUnusableFilesAreLeftOut) {
  ScopedEnvironment environment;
  useXdgFixtures(environment);
  const auto index = DesktopEntryIndex::fromEnvironment();
  // The user's folder first (by id, subfolders joined with '-'), then the
  // system's; the user's Hidden=true copy removes the system's "removed";
  // links, malformed files and shadowed copies are absent.
  EXPECT_EQ(ids(index), (std::vector<std::string>{
                            "org.example.Editor.desktop", "vendor-viewer.desktop", "background-tool.desktop",
                            "broken-exec.desktop", "kde-only.desktop", "needs-missing.desktop",
                            "not-in-gnome.desktop", "terminal-tool.desktop"}));
  const DesktopEntry* editor = index.byId("org.example.Editor.desktop");
  ASSERT_NE(editor, nullptr);
  // The id alone can't tell which copy won, since the system folder also holds an
  // org.example.Editor.desktop. The path can.
  EXPECT_EQ(editor->path, kXdgFixtures + "/home/applications/org.example.Editor.desktop");
  EXPECT_EQ(editor->untranslatedName, "Editor");
  EXPECT_EQ(editor->icon, "fixture-editor");
  // The index stores the program with its links resolved, so the expected path goes through
  // canonical too. Without it the test would fail in a source tree reached through a link.
  EXPECT_EQ(editor->program, std::filesystem::canonical(kXdgFixtures + "/bin/fixture-editor").string());
  // The ".desktop" suffix may be left out. Comparing pointers shows that both spellings reach the
  // same entry, not an equal copy.
  EXPECT_EQ(index.byId("org.example.Editor"), editor);
  EXPECT_EQ(index.byId("removed.desktop"), nullptr);
  EXPECT_EQ(index.byId("website.desktop"), nullptr);
  EXPECT_EQ(index.byId(""), nullptr);
}

TEST(XdgDesktopEntryIndex, ShownFollowsNoDisplayTryExecAndDesktop) {
  struct Case {
    std::optional<std::string> desktop;
    std::vector<std::string> hidden;
  };
  // kde-only is hidden unless the desktop is KDE, even with no desktop at all. not-in-gnome is the
  // reverse, shown until GNOME is named. In "ubuntu:GNOME" the second name is enough to hide it,
  // so each part of the colon-separated list counts.
  const Case cases[] = {
      {std::nullopt, {"background-tool.desktop", "needs-missing.desktop", "kde-only.desktop"}},
      {"KDE", {"background-tool.desktop", "needs-missing.desktop"}},
      {"ubuntu:GNOME", {"background-tool.desktop", "needs-missing.desktop", "kde-only.desktop",
                        "not-in-gnome.desktop"}},
  };
  for (const Case& c : cases) {
    // Declared inside the loop, so one case's variables are undone before the next case sets its
    // own.
    ScopedEnvironment environment;
    useXdgFixtures(environment, "C", c.desktop);
    const auto index = DesktopEntryIndex::fromEnvironment();
    std::vector<std::string> hidden;
    for (const DesktopEntry& entry : index.entries())
      if (!entry.shown) hidden.push_back(entry.id);
    // Both lists are sorted because the table isn't in index order: the index has kde-only before
    // needs-missing, the table has it after.
    std::sort(hidden.begin(), hidden.end());
    std::vector<std::string> expected = c.hidden;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(hidden, expected) << c.desktop.value_or("(none)");
  }
}

TEST(XdgDesktopEntryIndex, NameFollowsTheUsersLanguages) {
  struct Case {
    std::string language;
    std::string editor;
    std::string viewer;
  };
  // The most specific translation wins: ko_KR.UTF-8 takes the text for the country, while plain ko
  // takes the general Korean one. "fr:de" is tried from left to right for each name by itself, so
  // the editor, without French, gets its German name, and the viewer, with neither, falls back to
  // the untranslated one.
  const Case cases[] = {
      {"C", "Editor", "Viewer"},
      {"ko_KR.UTF-8", "편집기 (대한민국)", "보기"},
      {"ko", "편집기", "보기"},
      {"fr:de", "Bearbeiter", "Viewer"},
      {"ja", "Editor", "Viewer"},
  };
  for (const Case& c : cases) {
    ScopedEnvironment environment;
    useXdgFixtures(environment, c.language);
    const auto index = DesktopEntryIndex::fromEnvironment();
    ASSERT_NE(index.byId("org.example.Editor.desktop"), nullptr);
    EXPECT_EQ(index.byId("org.example.Editor.desktop")->name, c.editor) << c.language;
    EXPECT_EQ(index.byId("vendor-viewer.desktop")->name, c.viewer) << c.language;
    EXPECT_EQ(index.byId("vendor-viewer.desktop")->untranslatedName, "Viewer");
  }
}

TEST(XdgDesktopEntryIndex, LanguageFromMessagesCategoryAndLang) {
  ScopedEnvironment environment;
  useXdgFixtures(environment);
  // LANGUAGE outranks the locale variables, so it has to go before LC_MESSAGES and LANG can have
  // an effect.
  environment.set("LANGUAGE", std::nullopt);
  environment.set("LANG", "ko_KR.UTF-8");
  EXPECT_EQ(DesktopEntryIndex::fromEnvironment().byId("org.example.Editor")->name, "편집기 (대한민국)");
  // LANG still says Korean here, so a German name proves that LC_MESSAGES goes before LANG.
  environment.set("LC_MESSAGES", "de_DE.UTF-8");
  EXPECT_EQ(DesktopEntryIndex::fromEnvironment().byId("org.example.Editor")->name, "Bearbeiter");
}

TEST(XdgDesktopEntryIndex, WindowClassLookUp) {
  ScopedEnvironment environment;
  useXdgFixtures(environment);
  const auto index = DesktopEntryIndex::fromEnvironment();
  struct Case {
    const char* wmClass;
    const char* id;  // nullptr: no match
  };
  // StartupWMClass respects case, while ids and program names don't. "editormainwindow" therefore
  // matches nothing, and "Fixture-Viewer" finds the entry whose Exec runs fixture-viewer through
  // env. fixture-tool is also run by terminal-tool, which loses because it comes later in the
  // index.
  const Case cases[] = {
      {"EditorMainWindow", "org.example.Editor.desktop"},  // StartupWMClass, exact
      {"editormainwindow", nullptr},
      {"ORG.EXAMPLE.EDITOR", "org.example.Editor.desktop"},  // id, ignoring case
      {"Vendor-Viewer", "vendor-viewer.desktop"},
      {"Fixture-Viewer", "vendor-viewer.desktop"},  // Exec program past env
      {"fixture-tool", "not-in-gnome.desktop"},     // the first shown entry running it
      {"", nullptr},
      {"unknown", nullptr},
  };
  for (const Case& c : cases) {
    const DesktopEntry* entry = index.byWmClass(c.wmClass);
    EXPECT_EQ(entry ? entry->id : "(none)", c.id ? c.id : "(none)") << c.wmClass;
  }
}

TEST(XdgDesktopEntryIndex, ExecutableLookUpResolvesLinks) {
  ScopedEnvironment environment;
  useXdgFixtures(environment);
  const auto index = DesktopEntryIndex::fromEnvironment();
  const std::string link = ::testing::TempDir() + "/handrel-xdg-editor-link";
  // create_symlink throws if the name exists, and a failed ASSERT in the loop below would leave
  // the link behind for the next run.
  std::filesystem::remove(link);
  std::filesystem::create_symlink(kXdgFixtures + "/bin/fixture-editor", link);
  // Four spellings of one program. Linux appends " (deleted)" to the /proc link of a running
  // program whose file was removed or replaced, so the look-up has to drop that suffix before it
  // resolves the path.
  for (const std::string& path : {kXdgFixtures + "/bin/fixture-editor", link, link + " (deleted)",
                                  kXdgFixtures + "/bin/../bin/fixture-editor"}) {
    const DesktopEntry* entry = index.byExecutable(path);
    ASSERT_NE(entry, nullptr) << path;
    EXPECT_EQ(entry->id, "org.example.Editor.desktop") << path;
  }
  std::filesystem::remove(link);
  ASSERT_NE(index.byExecutable(kXdgFixtures + "/bin/fixture-viewer"), nullptr);
  EXPECT_EQ(index.byExecutable(kXdgFixtures + "/bin/fixture-viewer")->id, "vendor-viewer.desktop");
  EXPECT_EQ(index.byExecutable("/nonexistent/program"), nullptr);
  EXPECT_EQ(index.byExecutable(""), nullptr);
}

TEST(XdgDesktopEntryIndex, LaunchArgv) {
  ScopedEnvironment environment;
  useXdgFixtures(environment);
  const auto index = DesktopEntryIndex::fromEnvironment();
  const std::string bin = kXdgFixtures + "/bin/";

  ArgvOrError editor = launchArgv(*index.byId("org.example.Editor"));
  ASSERT_TRUE(editor.ok()) << editor.error;
  // The program becomes a full path, while its arguments stay as the Exec line has them.
  EXPECT_EQ(editor.argv, (std::vector<std::string>{bin + "fixture-editor", "--new-window"}));

  ArgvOrError viewer = launchArgv(*index.byId("vendor-viewer"));
  ASSERT_TRUE(viewer.ok()) << viewer.error;
  EXPECT_EQ(viewer.argv[0], "/usr/bin/env");
  // env is the program here, so that is the part given as a full path. fixture-viewer is just an
  // argument and stays a bare name for env to find.
  EXPECT_EQ(std::vector<std::string>(viewer.argv.begin() + 1, viewer.argv.end()),
            (std::vector<std::string>{"VIEWER_MODE=1", "fixture-viewer"}));

  ArgvOrError broken = launchArgv(*index.byId("broken-exec"));
  EXPECT_FALSE(broken.ok());
  // A malformed Exec line is reported with the entry's id, a missing program (below) with the
  // program's name.
  EXPECT_NE(broken.error.find("broken-exec"), std::string::npos) << broken.error;

  ArgvOrError missing = launchArgv(*index.byId("needs-missing"));
  EXPECT_FALSE(missing.ok());
  EXPECT_NE(missing.error.find("handrel-fixture-no-such-program"), std::string::npos) << missing.error;

  const DesktopEntry* terminalTool = index.byId("terminal-tool");
  EXPECT_EQ(terminalTool->workingDirectory, "/tmp");
  ArgvOrError terminal = launchArgv(*terminalTool);
  // Whether a terminal emulator is installed depends on the machine, so either outcome is checked.
  // With one, the command becomes terminal, "-e", program, argument: four items, counted before
  // they are indexed.
  if (findProgram("x-terminal-emulator") || findProgram("xterm")) {
    ASSERT_TRUE(terminal.ok()) << terminal.error;
    ASSERT_EQ(terminal.argv.size(), 4u);
    EXPECT_EQ(terminal.argv[1], "-e");
    EXPECT_EQ(terminal.argv[2], bin + "fixture-tool");
    EXPECT_EQ(terminal.argv[3], "--interactive");
  } else {
    EXPECT_FALSE(terminal.ok());
  }
}

TEST(XdgFolders, DefaultsAndOrder) {
  ScopedEnvironment environment;
  environment.set("HOME", "/home/someone");
  environment.set("XDG_DATA_HOME", std::nullopt);
  environment.set("XDG_DATA_DIRS", std::nullopt);
  EXPECT_EQ(dataFolders(), (std::vector<std::string>{"/home/someone/.local/share", "/usr/local/share", "/usr/share"}));
  // A relative path counts as unset, so the default below HOME comes back.
  environment.set("XDG_DATA_HOME", "relative/ignored");
  // The trailing slash is dropped, which makes "/b/" and the last "/b" the same folder, kept at
  // its first place. The relative and the empty item vanish, leaving /b and then /a.
  environment.set("XDG_DATA_DIRS", "/b/:relative::/a:/b");
  EXPECT_EQ(dataFolders(), (std::vector<std::string>{"/home/someone/.local/share", "/b", "/a"}));
}

}  // namespace
}  // namespace handrel::linux_desktop
