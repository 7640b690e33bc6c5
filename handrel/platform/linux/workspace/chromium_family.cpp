/*
 * Decides whether a program belongs to the Chromium family and whether its command line carries
 * the accessibility switch. Recognition goes from cheap to costly: the file name, then marker
 * files around the program, then the same two tests on the path with symbolic links resolved. Two
 * paths build on it: withContentExposed edits a command about to be started, and
 * processWithholdsContent judges a running process from /proc. Nothing is cached, so every call
 * looks at the file system again unless the name alone decides.
 */
#include "platform/linux/workspace/chromium_family.h"

#include <array>
#include <filesystem>
#include <system_error>

#include "platform/linux/workspace/process_info.h"
#include "platform/linux/xdg/desktop_entry.h"

namespace handrel::linux_desktop {
namespace {

namespace fs = std::filesystem;

// Whole file names, compared exactly and with case: a name that merely begins with one of these
// does not match and has to be recognised by its folder.
constexpr std::array<std::string_view, 20> kBrowserNames = {
    "chromium",       "chromium-browser",      "chrome",          "google-chrome",
    "google-chrome-stable", "google-chrome-beta", "google-chrome-unstable", "brave",
    "brave-browser",  "brave-browser-stable",  "brave-browser-beta", "microsoft-edge",
    "microsoft-edge-stable", "microsoft-edge-beta", "microsoft-edge-dev", "msedge",
    "vivaldi",        "vivaldi-stable",        "opera",           "opera-stable",
};

bool isBrowserName(const fs::path& program) {
  const std::string name = program.filename().string();
  for (std::string_view known : kBrowserNames)
    if (name == known) return true;
  return false;
}

bool fileExists(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

bool holdsChromiumFiles(const fs::path& folder) {
  // The Electron archive is enough by itself, while resources.pak counts only together with one of
  // the companions below.
  if (fileExists(folder / "resources" / "app.asar")) return true;
  if (!fileExists(folder / "resources.pak")) return false;
  for (const char* companion : {"chrome_100_percent.pak", "v8_context_snapshot.bin", "snapshot_blob.bin", "icudtl.dat"})
    if (fileExists(folder / companion)) return true;
  return false;
}

bool looksChromium(const fs::path& program) {
  if (isBrowserName(program)) return true;
  const fs::path folder = program.parent_path();
  // A bare name such as "tool" has no parent folder; stopping here keeps the marker files from
  // being looked up relative to the current directory.
  if (folder.empty()) return false;
  if (holdsChromiumFiles(folder)) return true;
  // For /opt/tool/bin/tool the first look is in /opt/tool/bin and this one in /opt/tool.
  return folder.filename() == "bin" && holdsChromiumFiles(folder.parent_path());
}

// Index of the program in a command that may start with `env NAME=VALUE…`.
size_t programIndex(const std::vector<std::string>& argv) {
  // Only the file name is compared, so /usr/bin/env is recognised as well as plain env.
  if (argv.empty() || fs::path(argv[0]).filename() != "env") return 0;
  size_t i = 1;
  while (i < argv.size() && argv[i].find('=') != std::string::npos && argv[i][0] != '-') ++i;
  // env's own options are not read: the command stays as written.
  if (i == argv.size() || argv[i][0] == '-') return 0;
  // For {"env", "A=1", "prog", "x"} the scan steps over "A=1" and returns 2.
  return i;
}

bool isSwitch(std::string_view argument) {
  const std::string_view name = kContentAccessibilitySwitch.substr(2);  // without "--"
  for (std::string_view prefix : {"--", "-"}) {
    if (argument.substr(0, prefix.size()) != prefix) continue;
    std::string_view rest = argument.substr(prefix.size());
    if (rest.substr(0, name.size()) != name) continue;
    rest.remove_prefix(name.size());
    // What follows the name must be nothing or a value: "=complete" is accepted, while a longer
    // switch that merely begins with this name leaves other text and is refused.
    if (rest.empty() || rest[0] == '=') return true;
  }
  return false;
}

}  // namespace

bool isChromiumFamily(const std::string& programPath) {
  if (programPath.empty()) return false;
  const fs::path program(programPath);
  if (looksChromium(program)) return true;
  std::error_code error;
  // A link in a bin folder has none of the marker files beside it, so its target's folder is tried
  // too. canonical fails for a path that does not exist, and the answer is then false.
  const fs::path resolved = fs::canonical(program, error);
  return !error && resolved != program && looksChromium(resolved);
}

bool hasContentAccessibilitySwitch(const std::vector<std::string>& argv) {
  for (size_t i = 1; i < argv.size() && argv[i] != "--"; ++i)
    if (isSwitch(argv[i])) return true;
  return false;
}

std::vector<std::string> withContentExposed(std::vector<std::string> argv) {
  if (argv.empty()) return argv;
  const size_t program = programIndex(argv);
  std::string programPath = argv[program];
  if (programPath.find('/') == std::string::npos)
    programPath = findProgram(programPath).value_or(programPath);
  if (!isChromiumFamily(programPath)) return argv;
  // The slice begins at the program because the check skips its first element; words belonging to
  // env are left out.
  if (hasContentAccessibilitySwitch(std::vector<std::string>(argv.begin() + program, argv.end()))) return argv;
  // With the program at index 2 the switch goes in at index 3, ahead of the program's own
  // arguments and of any "--" that would end its switches.
  argv.insert(argv.begin() + static_cast<std::ptrdiff_t>(program) + 1, std::string(kContentAccessibilitySwitch));
  return argv;
}

bool withholdsContent(const std::string& executablePath, const std::vector<std::string>& commandLine) {
  if (!isChromiumFamily(executablePath)) return false;
  std::vector<std::string> words;
  for (const std::string& argument : commandLine) {
    size_t start = 0;
    // Cuts each argument at spaces and drops empty pieces: "prog --a  --b" gives "prog", "--a" and
    // "--b". Setting space to the size at the last piece makes start exceed the size, which ends
    // the loop.
    while (start <= argument.size()) {
      size_t space = argument.find(' ', start);
      if (space == std::string::npos) space = argument.size();
      if (space > start) words.push_back(argument.substr(start, space - start));
      start = space + 1;
    }
  }
  return !hasContentAccessibilitySwitch(words);
}

bool processWithholdsContent(int32_t pid) {
  auto executable = executablePath(pid);
  if (!executable) return false;
  // An unreadable command line counts as one without the switch, so a Chromium-family process is
  // then reported as withholding.
  return withholdsContent(*executable, commandLine(pid).value_or(std::vector<std::string>{}));
}

}  // namespace handrel::linux_desktop
