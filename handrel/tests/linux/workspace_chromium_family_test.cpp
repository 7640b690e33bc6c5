/*
 * Checks how Chromium-based programs are recognised, launched with the switch that exposes their
 * content to accessibility, and told apart when they run without it. Recognition by name or by
 * neighbouring files comes first; rewriting a command and judging a process both build on it. The
 * early tests work on plain strings and fixture folders, while the later ones start real child
 * processes and resolve desktop entries under a changed environment. Fixture paths need their
 * marker files on disk, whereas a browser's own name is enough even where no such file exists.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/linux/workspace/app_identity.h"
#include "platform/linux/workspace/chromium_family.h"
#include "xdg_test_environment.h"

namespace handrel::linux_desktop {
namespace {

using Argv = std::vector<std::string>;

// HANDREL_LINUX_FIXTURES must be defined when this is compiled and name the folder above
// chromium_family.
const std::string kFixtures = std::string(HANDREL_LINUX_FIXTURES) + "/chromium_family";
const std::string kSwitch(kContentAccessibilitySwitch);

TEST(ChromiumFamily, RecognisesBrowsersAndElectronAppsByNameAndFolder) {
  struct Case {
    std::string program;
    bool chromium;
  };
  // The paths under /nonexistent can be judged by name alone. chromium-notes shows that a known
  // name must match as a whole and not as a beginning.
  const Case cases[] = {
      // The browsers' own names, wherever they are (Debian's /usr/bin/chromium is a script).
      {"/usr/bin/chromium", true},
      {"/nonexistent/chromium-browser", true},
      {"/nonexistent/google-chrome-stable", true},
      {"/nonexistent/brave-browser", true},
      {"/nonexistent/microsoft-edge", true},
      {"/nonexistent/firefox-esr", false},
      {"/nonexistent/chromium-notes", false},
      {"", false},
      // Chromium's files beside the program.
      {kFixtures + "/electron-app/notes", true},         // resources/app.asar
      {kFixtures + "/electron-unpacked/editor", true},   // resources.pak + v8_context_snapshot.bin
      {kFixtures + "/electron-unpacked/bin/editor", true},  // the folder above bin/
      {kFixtures + "/browser/webbrowser", true},         // resources.pak + icudtl.dat
      {kFixtures + "/pak-only/game", false},             // resources.pak alone is not Chromium's
      {kFixtures + "/plain-app/viewer", false},
      {kFixtures + "/plain-app/bin/viewer", false},
      // Symbolic links: the name as given, or the target's name or folder.
      {kFixtures + "/links/notes-launcher", true},
      {kFixtures + "/links/x-www-browser", true},
      {kFixtures + "/links/google-chrome", true},
  };
  for (const Case& c : cases) EXPECT_EQ(isChromiumFamily(c.program), c.chromium) << c.program;
}

// The switch goes straight after the program, ahead of the caller's arguments and so ahead of any
// "--". A vector that already has it comes back unchanged, so applying the function twice is
// harmless.
TEST(ChromiumFamily, AddsTheSwitchOnceAfterTheProgram) {
  const std::string notes = kFixtures + "/electron-app/notes";
  const std::string viewer = kFixtures + "/plain-app/viewer";
  struct Case {
    Argv argv;
    Argv expected;
  };
  // Behind env, assignments are passed over to find the real program, but an option such as -i
  // ends the search and nothing is added. For xterm the first word is the program; a browser
  // further along does not count.
  const Case cases[] = {
      {{"/usr/bin/chromium"}, {"/usr/bin/chromium", kSwitch}},
      {{"/usr/bin/chromium", "--incognito", "https://example.org"},
       {"/usr/bin/chromium", kSwitch, "--incognito", "https://example.org"}},
      {{notes, "--no-sandbox"}, {notes, kSwitch, "--no-sandbox"}},
      {{"/usr/bin/env", "GDK_BACKEND=x11", notes}, {"/usr/bin/env", "GDK_BACKEND=x11", notes, kSwitch}},
      // Already there, in any of the forms Chromium reads.
      {{"/usr/bin/chromium", kSwitch}, {"/usr/bin/chromium", kSwitch}},
      {{"/usr/bin/chromium", "--force-renderer-accessibility=basic"},
       {"/usr/bin/chromium", "--force-renderer-accessibility=basic"}},
      {{"/usr/bin/chromium", "-force-renderer-accessibility"}, {"/usr/bin/chromium", "-force-renderer-accessibility"}},
      // After "--" it is an argument, not a switch.
      {{"/usr/bin/chromium", "--", kSwitch}, {"/usr/bin/chromium", kSwitch, "--", kSwitch}},
      // A longer switch that only begins the same way.
      {{"/usr/bin/chromium", "--force-renderer-accessibility-x"},
       {"/usr/bin/chromium", kSwitch, "--force-renderer-accessibility-x"}},
      // Other programs are left alone.
      {{viewer, "--flag"}, {viewer, "--flag"}},
      {{"/usr/bin/env", "-i", notes}, {"/usr/bin/env", "-i", notes}},
      {{"/usr/bin/xterm", "-e", "/usr/bin/chromium"}, {"/usr/bin/xterm", "-e", "/usr/bin/chromium"}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    std::string line;
    // Joins the arguments for the failure message; an empty vector gives an empty line.
    for (const auto& a : c.argv) line += a + " ";
    EXPECT_EQ(withContentExposed(c.argv), c.expected) << line;
  }
}

// The executable decides whether the program is Chromium's, the command line whether the switch is
// there. They are separate because a process can rewrite its command line or leave it unreadable,
// and an unreadable one counts as withholding.
TEST(ChromiumFamily, ARunningProcessWithholdsContentWithoutTheSwitch) {
  const std::string chromium = "/usr/lib/chromium/chromium";
  const std::string notes = kFixtures + "/electron-app/notes";
  struct Case {
    std::string executable;
    Argv commandLine;
    bool withholds;
  };
  const Case cases[] = {
      {notes, {notes, "--enable-logging"}, true},
      {notes, {notes, kSwitch}, false},
      {notes, {}, true},  // command line unreadable
      // Chromium's rewritten process title: one argument, joined by spaces.
      {chromium, {chromium + " --no-sandbox --user-data-dir=/tmp/p file:///x.html"}, true},
      {chromium, {chromium + " --no-sandbox " + kSwitch + " file:///x.html"}, false},
      {chromium, {chromium + " --force-renderer-accessibility=complete"}, false},
      {kFixtures + "/plain-app/viewer", {"viewer"}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(withholdsContent(c.executable, c.commandLine), c.withholds)
        << c.executable << " " << (c.commandLine.empty() ? "" : c.commandLine[0]);
}

// A process started from an argument vector, its standard input a pipe held
// open, killed and reaped at the end.
class ChildProcess {
 public:
  explicit ChildProcess(const Argv& argv) {
    int fds[2];
    // On failure pid_ stays 0 and input_ stays -1, so the destructor has nothing to end or close.
    if (::pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
    // The child must not keep its copy of the write end, or its own input could never reach end of
    // file.
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<char*> args;
    // posix_spawn wants mutable pointers but does not change the strings; argv outlives the call.
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // Errors come back as the return value, and pid_ is then unspecified, so it is reset to 0.
    // There is no search along PATH: args[0] has to be a path.
    if (posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    // Holding the write end open keeps the child's read waiting, so the process is still there to
    // be inspected.
    input_ = fds[1];
  }
  ~ChildProcess() {
    // The guard matters: kill with pid 0 would signal the test's own process group. Waiting
    // afterwards leaves no zombie.
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (input_ >= 0) ::close(input_);
  }
  // A copy would kill the same pid and close the same descriptor a second time.
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = 0;
  int input_ = -1;
};

TEST(ChromiumFamily, ReadsARunningProcessFromProc) {
  // A shell copied into a folder that looks like an Electron application's,
  // waiting on its standard input.
  namespace fs = std::filesystem;
  // The pid in the name keeps test runs going on at the same time out of each other's folder.
  const fs::path folder = fs::path(::testing::TempDir()) / ("handrel-electron-" + std::to_string(::getpid()));
  fs::create_directories(folder / "resources");
  { std::ofstream(folder / "resources" / "app.asar"); }
  const std::string app = (folder / "app").string();
  // A copy and not a link, because the kernel reports the resolved file as a process's executable,
  // and that has to lie beside resources/app.asar.
  fs::copy_file("/bin/sh", app, fs::copy_options::overwrite_existing);
  fs::permissions(app, fs::perms::owner_all);

  // After -c and its script, sh takes the next word as $0 and the rest as parameters. The switch
  // thus stands in the command line without the shell acting on it.
  ChildProcess without({app, "-c", "read line", "app", "--no-sandbox"});
  ChildProcess with({app, "-c", "read line", "app", kSwitch});
  ChildProcess other({"/bin/sh", "-c", "read line"});
  ASSERT_GT(without.pid(), 0);
  ASSERT_GT(with.pid(), 0);
  ASSERT_GT(other.pid(), 0);
  EXPECT_TRUE(processWithholdsContent(without.pid()));
  EXPECT_FALSE(processWithholdsContent(with.pid()));
  EXPECT_FALSE(processWithholdsContent(other.pid()));
  // Pid 0 and a number above the range Linux hands out belong to no process, and the answer is
  // false, unlike an unreadable command line of a known Chromium program.
  EXPECT_FALSE(processWithholdsContent(0));
  EXPECT_FALSE(processWithholdsContent(0x7ffffff0));
  // The children still run here; Linux lets a running program's file be removed, and they end when
  // their objects go.
  fs::remove_all(folder);
}

TEST(ChromiumFamily, DesktopEntriesLaunchWithTheSwitch) {
  testing::ScopedEnvironment environment;
  environment.set("XDG_DATA_HOME", kFixtures);
  environment.set("XDG_DATA_DIRS", kFixtures + "/nonexistent");
  const char* path = std::getenv("PATH");
  // The fixture folders come first so that bare program names resolve to them, with the former
  // PATH kept behind. The old value is read before set runs, while getenv's pointer still holds.
  environment.set("PATH", kFixtures + "/electron-app:" + kFixtures + "/plain-app:" + (path ? path : "/usr/bin:/bin"));
  const std::string notes = kFixtures + "/electron-app/notes";
  const std::string entries = kFixtures + "/applications/";
  struct Case {
    std::string entry;
    Argv argv;
  };
  // The second entry brings its own form of the switch, so no other is added and the command stays
  // behind env. The viewer is not Chromium's and gets none.
  const Case cases[] = {
      {"fixture-notes.desktop", {notes, kSwitch, "--new-window"}},
      {"fixture-notes-basic.desktop", {"/usr/bin/env", "LANG=C", "notes", "--force-renderer-accessibility=basic"}},
      {"fixture-viewer.desktop", {kFixtures + "/plain-app/viewer"}},
  };
  AppIdentifier identifier;
  for (const Case& c : cases) {
    LaunchCommandOrError command = identifier.commandFor(entries + c.entry);
    // The message is evaluated just when the assertion fails, which is when the variant holds the
    // error text; otherwise std::get would throw.
    ASSERT_TRUE(std::holds_alternative<LaunchCommand>(command)) << c.entry << ": " << std::get<std::string>(command);
    EXPECT_EQ(std::get<LaunchCommand>(command).argv, c.argv) << c.entry;
  }
}

}  // namespace
}  // namespace handrel::linux_desktop
