/*
 * Builds a list of desktop entries from the data folders and answers look-ups on it. The
 * constructor fixes the search order: folders as given, then ids in sorted order. byId goes
 * through a hash map of positions in that list, while byWmClass and byExecutable scan it with
 * firstMatch, which settles ties by visibility and then by order.
 */
#include "platform/linux/xdg/desktop_entry_index.h"

#include <glib.h>

#include <algorithm>
#include <filesystem>
#include <unordered_set>
#include <utility>

#include "platform/linux/xdg/xdg_folders.h"

namespace handrel::linux_desktop {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kSuffix = ".desktop";

// The sizes are compared first, which also bounds the read, since a string_view need not end in a
// null. Only ASCII letters are folded.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && g_ascii_strncasecmp(a.data(), b.data(), a.size()) == 0;
}

std::string_view withoutSuffix(std::string_view id) {
  return id.ends_with(kSuffix) ? id.substr(0, id.size() - kSuffix.size()) : id;
}

std::string fileName(const std::string& path) { return fs::path(path).filename().string(); }

// (id, path) of every desktop file below one `applications` folder, by id.
std::vector<std::pair<std::string, std::string>> desktopFiles(const fs::path& applications) {
  std::vector<std::pair<std::string, std::string>> files;
  std::error_code error;
  // A missing folder sets `error`, so the loop does not run and the list is empty. An error while
  // advancing ends the walk but keeps the files found so far.
  fs::recursive_directory_iterator walk(applications, fs::directory_options::skip_permission_denied, error);
  for (auto end = fs::recursive_directory_iterator(); !error && walk != end; walk.increment(error)) {
    const std::string relative = walk->path().lexically_relative(applications).string();
    // Kept apart from `error`, so a file whose type cannot be read is skipped without ending the
    // walk.
    std::error_code typeError;
    if (!std::string_view(relative).ends_with(kSuffix) || !walk->is_regular_file(typeError)) continue;
    std::string id = relative;
    // "kde/foo.desktop" becomes "kde-foo.desktop".
    std::replace(id.begin(), id.end(), '/', '-');
    files.emplace_back(std::move(id), walk->path().string());
  }
  // Directory order is unspecified, so sorting makes the result repeatable. When two files give
  // the same id the path decides: "a-b.desktop" comes before "a/b.desktop" because '-' sorts
  // before '/'.
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

DesktopEntryIndex::DesktopEntryIndex(const std::vector<std::string>& dataFolders) {
  const std::vector<std::string> desktops = currentDesktops();
  std::unordered_set<std::string> seen;
  for (const std::string& folder : dataFolders) {
    for (auto& [id, path] : desktopFiles(fs::path(folder) / "applications")) {
      // The id is marked as seen before the file is read, so an entry that readDesktopEntry
      // rejects still blocks copies in later folders.
      if (!seen.insert(id).second) continue;
      auto entry = readDesktopEntry(path, id, desktops);
      if (!entry) continue;
      // The size before the push is the new entry's position, so this line must come first.
      // Positions stay valid when the vector grows, unlike pointers.
      byId_.emplace(id, entries_.size());
      entries_.push_back(std::move(*entry));
    }
  }
}

DesktopEntryIndex DesktopEntryIndex::fromEnvironment() { return DesktopEntryIndex(dataFolders()); }

const DesktopEntry* DesktopEntryIndex::byId(std::string_view id) const {
  auto found = byId_.find(std::string(id));
  if (found == byId_.end() && !id.ends_with(kSuffix)) found = byId_.find(std::string(id) + std::string(kSuffix));
  return found == byId_.end() ? nullptr : &entries_[found->second];
}

template <typename Matches>
const DesktopEntry* DesktopEntryIndex::firstMatch(Matches matches) const {
  // Remembers the first hidden match, returned only when the whole list holds no shown one.
  const DesktopEntry* hiddenMatch = nullptr;
  for (const DesktopEntry& entry : entries_) {
    if (!matches(entry)) continue;
    if (entry.shown) return &entry;
    if (!hiddenMatch) hiddenMatch = &entry;
  }
  return hiddenMatch;
}

const DesktopEntry* DesktopEntryIndex::byWmClass(std::string_view wmClass) const {
  // Without this, "" would equal the startupWmClass of every entry that sets none.
  if (wmClass.empty()) return nullptr;
  // Each step covers the whole list before the next begins, so a hidden entry matching here wins
  // over a shown one that matches only by id.
  if (auto* entry = firstMatch([&](const DesktopEntry& e) { return e.startupWmClass == wmClass; })) return entry;
  if (auto* entry = firstMatch([&](const DesktopEntry& e) { return equalsIgnoringCase(withoutSuffix(e.id), wmClass); }))
    return entry;
  return firstMatch([&](const DesktopEntry& e) {
    return !e.programName.empty() && equalsIgnoringCase(fileName(e.programName), wmClass);
  });
}

const DesktopEntry* DesktopEntryIndex::byExecutable(const std::string& path) const {
  constexpr std::string_view kDeleted = " (deleted)";
  // "/usr/bin/foo (deleted)" has 22 characters; dropping the suffix's 10 leaves "/usr/bin/foo".
  std::string executable = std::string_view(path).ends_with(kDeleted) ? path.substr(0, path.size() - kDeleted.size()) : path;
  // An empty path would match entries whose program was not found.
  if (executable.empty()) return nullptr;
  executable = resolvedPath(executable);
  return firstMatch([&](const DesktopEntry& e) { return e.program == executable; });
}

}  // namespace handrel::linux_desktop
