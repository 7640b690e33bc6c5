/*
 * Turns a desktop key file into a DesktopEntry and finds programs on disk. Small helpers read keys
 * through GLib and map a missing or malformed value to an empty string, false or an empty list, so
 * readDesktopEntry needs no error handling per key. It first rejects files that are not usable
 * applications, then copies the fields, and last derives visibility and the resolved program.
 */
#include "platform/linux/xdg/desktop_entry.h"

#include <glib.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/linux/xdg/exec_line.h"

namespace handrel::linux_desktop {
namespace {

constexpr const char* kGroup = G_KEY_FILE_DESKTOP_GROUP;

struct KeyFileDeleter {
  void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileDeleter>;

// Takes ownership of a string GLib allocated and frees it after copying. Null becomes "", so
// callers cannot tell a missing key from an empty one.
std::string takeString(gchar* value) {
  std::string text = value ? value : "";
  g_free(value);
  return text;
}

std::string stringKey(GKeyFile* file, const char* key) {
  return takeString(g_key_file_get_string(file, kGroup, key, nullptr));
}

// The null locale makes GLib use the languages of the process's environment.
std::string localeStringKey(GKeyFile* file, const char* key) {
  return takeString(g_key_file_get_locale_string(file, kGroup, key, nullptr, nullptr));
}

// A missing or unparsable value reads as false.
bool booleanKey(GKeyFile* file, const char* key) {
  return g_key_file_get_boolean(file, kGroup, key, nullptr) == TRUE;
}

std::vector<std::string> listKey(GKeyFile* file, const char* key) {
  std::vector<std::string> items;
  gchar** list = g_key_file_get_string_list(file, kGroup, key, nullptr, nullptr);
  for (gchar** item = list; item && *item; ++item) items.emplace_back(*item);
  g_strfreev(list);
  return items;
}

// False when either list is empty.
bool anyIn(const std::vector<std::string>& names, const std::vector<std::string>& list) {
  return std::any_of(names.begin(), names.end(),
                     [&list](const std::string& name) { return std::find(list.begin(), list.end(), name) != list.end(); });
}

// The key's presence is tested separately because a missing OnlyShowIn admits every desktop, while
// one that matches nothing admits none. NotShowIn is checked even after OnlyShowIn matched: with
// desktops {X, Y}, OnlyShowIn=X and NotShowIn=Y, the entry is not shown.
bool shownInDesktop(GKeyFile* file, const std::vector<std::string>& currentDesktops) {
  if (g_key_file_has_key(file, kGroup, G_KEY_FILE_DESKTOP_KEY_ONLY_SHOW_IN, nullptr) &&
      !anyIn(currentDesktops, listKey(file, G_KEY_FILE_DESKTOP_KEY_ONLY_SHOW_IN)))
    return false;
  return !anyIn(currentDesktops, listKey(file, G_KEY_FILE_DESKTOP_KEY_NOT_SHOW_IN));
}

std::string baseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The program an Exec line runs: its first argument, or for `env` the first
// argument after env's options and VAR=value assignments.
std::string execProgram(const std::string& exec) {
  // Only splits the line; field codes stay unexpanded. A successful split has at least one
  // argument, so argv[0] exists.
  ArgvOrError split = splitExec(exec);
  if (!split.ok()) return "";
  const auto& argv = split.argv;
  size_t index = 0;
  // For `env A=1 /usr/bin/foo --bar` the index starts at 1, skips `A=1` and stops at 2, giving
  // "/usr/bin/foo".
  if (baseName(argv[0]) == "env") {
    index = 1;
    while (index < argv.size() && (argv[index][0] == '-' || argv[index].find('=') != std::string::npos)) ++index;
    if (index == argv.size()) return "";
  }
  return argv[index];
}

}  // namespace

std::optional<std::string> findProgram(const std::string& program) {
  if (program.empty()) return std::nullopt;
  if (program.find('/') != std::string::npos) {
    // A relative path with a slash, such as "bin/foo", is refused. Directories need their own test
    // because they usually carry the execute permission that access checks.
    if (program[0] != '/' || access(program.c_str(), X_OK) != 0 || g_file_test(program.c_str(), G_FILE_TEST_IS_DIR))
      return std::nullopt;
    return program;
  }
  gchar* found = g_find_program_in_path(program.c_str());
  if (!found) return std::nullopt;
  return takeString(found);
}

std::string resolvedPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

std::optional<DesktopEntry> readDesktopEntry(const std::string& path, const std::string& id,
                                             const std::vector<std::string>& currentDesktops) {
  KeyFile file(g_key_file_new());
  if (!g_key_file_load_from_file(file.get(), path.c_str(), G_KEY_FILE_NONE, nullptr)) return std::nullopt;
  GKeyFile* keys = file.get();
  if (!g_key_file_has_group(keys, kGroup)) return std::nullopt;
  // A missing Type reads as "" and is rejected here too.
  if (stringKey(keys, G_KEY_FILE_DESKTOP_KEY_TYPE) != G_KEY_FILE_DESKTOP_TYPE_APPLICATION) return std::nullopt;
  if (booleanKey(keys, G_KEY_FILE_DESKTOP_KEY_HIDDEN)) return std::nullopt;
  DesktopEntry entry;
  entry.untranslatedName = stringKey(keys, G_KEY_FILE_DESKTOP_KEY_NAME);
  // The plain Name is required even when a translated one exists.
  if (entry.untranslatedName.empty()) return std::nullopt;
  entry.id = id;
  entry.path = path;
  entry.name = localeStringKey(keys, G_KEY_FILE_DESKTOP_KEY_NAME);
  // Covers a translation that is present but empty.
  if (entry.name.empty()) entry.name = entry.untranslatedName;
  entry.icon = localeStringKey(keys, G_KEY_FILE_DESKTOP_KEY_ICON);
  entry.startupWmClass = stringKey(keys, G_KEY_FILE_DESKTOP_KEY_STARTUP_WM_CLASS);
  entry.exec = stringKey(keys, G_KEY_FILE_DESKTOP_KEY_EXEC);
  entry.workingDirectory = stringKey(keys, G_KEY_FILE_DESKTOP_KEY_PATH);
  entry.terminal = booleanKey(keys, G_KEY_FILE_DESKTOP_KEY_TERMINAL);
  const std::string tryExec = stringKey(keys, G_KEY_FILE_DESKTOP_KEY_TRY_EXEC);
  // An absent or empty TryExec sets no condition; otherwise its program must be found now, so the
  // result reflects the disk and PATH at the time of reading.
  entry.shown = !booleanKey(keys, G_KEY_FILE_DESKTOP_KEY_NO_DISPLAY) &&
                (tryExec.empty() || findProgram(tryExec).has_value()) && shownInDesktop(keys, currentDesktops);
  entry.programName = execProgram(entry.exec);
  // A malformed or empty Exec gives an empty program name, which findProgram turns down, so the
  // entry is kept with `program` empty.
  auto program = findProgram(entry.programName);
  // Links are resolved here because DesktopEntryIndex::byExecutable compares this field with a
  // resolved path.
  if (program) entry.program = resolvedPath(*program);
  return entry;
}

}  // namespace handrel::linux_desktop
