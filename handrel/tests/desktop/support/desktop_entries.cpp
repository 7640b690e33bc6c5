/*
 * Writes a desktop entry file named after the entry's id, creating the applications folder when
 * needed. An entry already there under the same id is overwritten.
 */
#include "desktop_entries.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace handrel::testing {
namespace {

// An Exec argument in double quotes, with the characters the desktop entry
// format reserves escaped.
std::string quoted(const std::string& argument) {
  std::string out = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += "\\\\";
    out += c;
  }
  return out + "\"";
}

}  // namespace

std::string installDesktopEntry(const TestDesktopEntry& entry) {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (!dataHome || !*dataHome) throw std::runtime_error("XDG_DATA_HOME is not set");
  std::filesystem::path folder = std::filesystem::path(dataHome) / "applications";
  std::filesystem::create_directories(folder);
  std::filesystem::path path = folder / (entry.id + ".desktop");
  std::ofstream file(path);
  file << "[Desktop Entry]\nType=Application\nName=" << entry.name << "\nExec=";
  // Quoting each argument on its own keeps one with spaces whole: {"sh", "a b"} gives "sh" "a b".
  for (size_t k = 0; k < entry.exec.size(); ++k) file << (k ? " " : "") << quoted(entry.exec[k]);
  file << "\n";
  if (!entry.startupWmClass.empty()) file << "StartupWMClass=" << entry.startupWmClass << "\n";
  file.close();
  // Checked once, after close: a failed open, write or final flush leaves the stream in a failed
  // state until here.
  if (!file) throw std::runtime_error("cannot write " + path.string());
  return path.string();
}

}  // namespace handrel::testing
