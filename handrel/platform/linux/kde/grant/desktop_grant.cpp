/*
 * Builds a desktop entry for the running executable and puts it in the user's applications folder.
 * installGrant reads the executable's path, gets the entry's text and file name from it, and
 * compares that text with the file on disk before it writes anything. A failed step returns a
 * problem and an empty path; an entry already in place returns its path with neither a problem nor
 * the written flag.
 */
#include "platform/linux/kde/grant/desktop_grant.h"

#include <fcntl.h>
#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/linux/workspace/process_info.h"
#include "platform/linux/xdg/xdg_folders.h"

namespace handrel::linux_desktop {
namespace {

// Characters of a path that need the Exec line's quotes (the desktop entry
// specification's reserved characters).
bool needsQuotes(char c) {
  static const std::string reserved = " \t'><~|&;*?#()";
  return reserved.find(c) != std::string::npos;
}

// Bytes from 0x80 up pass, so UTF-8 paths are accepted. The cast matters: where char is signed,
// those bytes would be negative and fail the 0x20 test.
bool writable(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 0x20 && u != 0x7f && c != '"' && c != '\\' && c != '$' && c != '`' && c != '%';
}

// A file that cannot be opened gives an empty string, which never equals an entry's text, so
// installGrant treats a missing entry like a changed one.
std::string contentOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return in ? text.str() : "";
}

}  // namespace

std::optional<std::string> grantEntryText(const std::string& executable) {
  if (executable.empty() || executable.front() != '/') return std::nullopt;
  bool quote = false;
  for (char c : executable) {
    if (!writable(c)) return std::nullopt;
    quote = quote || needsQuotes(c);
  }
  // Quotes suffice without escapes, since writable has already refused the characters that would
  // need them: /opt/my app/h becomes "/opt/my app/h".
  const std::string exec = quote ? "\"" + executable + "\"" : executable;
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=handrel\n"
         "Comment=The desktop assistant's helper: KWin's input, window and screenshot services for it\n"
         "Exec=" + exec + "\n"
         "NoDisplay=true\n"
         "X-KDE-Wayland-Interfaces=org_kde_kwin_fake_input,org_kde_plasma_window_management\n"
         "X-KDE-DBUS-Restricted-Interfaces=org.kde.KWin.ScreenShot2\n";
}

std::string grantEntryName(const std::string& executable) {
  // 32-bit FNV-1a; the unsigned product wraps modulo 2^32. The same path gives the same name in
  // every run, so a later start finds its earlier entry.
  uint32_t hash = 2166136261u;
  for (unsigned char c : executable) {
    hash ^= c;
    hash *= 16777619u;
  }
  char name[64];
  std::snprintf(name, sizeof name, "handrel-kwin-grant-%08x.desktop", hash);
  return name;
}

GrantInstall installGrant() {
  GrantInstall install;
  auto executable = executablePath(static_cast<int32_t>(getpid()));
  if (!executable) {
    install.problem = "the helper's executable cannot be read from /proc/self/exe";
    return install;
  }
  auto text = grantEntryText(*executable);
  if (!text) {
    install.problem = "the helper's path cannot be named in a desktop entry: " + *executable;
    return install;
  }
  const std::string folder = dataFolders().front() + "/applications";
  install.path = folder + "/" + grantEntryName(*executable);
  if (contentOf(install.path) == *text) return install;
  if (g_mkdir_with_parents(folder.c_str(), 0700) != 0) {
    install.problem = "cannot make " + folder;
    install.path.clear();
    return install;
  }
  // Written beside, then renamed: KWin never reads half an entry.
  const std::string temporary = install.path + ".new";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  // A short write counts as a failure, so a truncated entry is never renamed into place.
  const bool whole = fd >= 0 && ::write(fd, text->data(), text->size()) == static_cast<ssize_t>(text->size());
  if (fd >= 0) ::close(fd);
  if (!whole || g_rename(temporary.c_str(), install.path.c_str()) != 0) {
    g_unlink(temporary.c_str());
    install.problem = "cannot write " + install.path;
    install.path.clear();
    return install;
  }
  install.written = true;
  return install;
}

}  // namespace handrel::linux_desktop
