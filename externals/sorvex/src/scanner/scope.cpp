/*
 * Turns the host's folder strings into a small list of relative paths, none inside another, and
 * then into open directory tasks. PlanScopes passes each string through Normalize, sorts the
 * results so that a parent precedes what lies below it, and keeps a folder if IsWithin finds no
 * kept one that covers it. OpenScopes opens the kept folders in that order, relative to the root
 * descriptor, which must stay open during the call.
 */
#include "scanner/scope.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>

#include "common/debug.h"
#include "common/unicode.h"
#include "common/os_error.h"

namespace sorvex::scanner {

namespace {

struct Normalized {
  std::string path;
  size_t components = 0;
};

enum class Verdict { kFolder, kWholeRoot, kInvalid };

// Appends to `out`, so the caller passes a fresh one for each folder. "docs//./api/" becomes
// "docs/api" with 2 components; "./" leaves 0 components and so means the whole root.
Verdict Normalize(const std::string& folder, Normalized& out) {
  const std::string_view trimmed = unicode::Trim(folder);
  if (trimmed.empty() || trimmed == ".") return Verdict::kWholeRoot;
  if (trimmed.front() == '/') return Verdict::kInvalid;
  size_t start = 0;
  // With a trailing "/" `start` ends up equal to the size; substr then gives an empty component,
  // which is dropped. The next `start` is past the size and ends the loop.
  while (start <= trimmed.size()) {
    size_t end = trimmed.find('/', start);
    if (end == std::string_view::npos) end = trimmed.size();
    const std::string_view component = trimmed.substr(start, end - start);
    start = end + 1;
    if (component.empty() || component == ".") continue;
    if (component == "..") return Verdict::kInvalid;
    if (out.components++ > 0) out.path += '/';
    out.path += component;
  }
  return out.components == 0 ? Verdict::kWholeRoot : Verdict::kFolder;
}

// Whether `inner` equals `outer` or lies below it, component-wise.
bool IsWithin(const std::string& inner, const std::string& outer) {
  if (!inner.starts_with(outer)) return false;
  // The byte after the shared prefix must be "/": "a/bc" starts with "a/b", but its byte 3 is "c",
  // so it is a sibling.
  return inner.size() == outer.size() || inner[outer.size()] == '/';
}

}  // namespace

ScopePlan PlanScopes(const std::vector<std::string>& scope_folders) {
  ScopePlan plan;
  std::vector<Normalized> folders;
  for (const std::string& folder : scope_folders) {
    Normalized normalized;
    switch (Normalize(folder, normalized)) {
      case Verdict::kWholeRoot:
        plan.whole_root = true;
        // `plan.folders` is still empty here, and folders later in the list are neither examined
        // nor logged.
        return plan;
      case Verdict::kInvalid:
        debug::Log("scan_scope", [&] { return "invalid scope folder skipped: " + debug::Quoted(folder); });
        break;
      case Verdict::kFolder:
        folders.push_back(std::move(normalized));
        break;
    }
  }
  // An ancestor has fewer components than its descendants, so it is already kept when they are
  // checked below. Equal paths end up side by side, and the second is covered by the first.
  std::stable_sort(folders.begin(), folders.end(), [](const Normalized& a, const Normalized& b) {
    if (a.components != b.components) return a.components < b.components;
    return a.path < b.path;
  });
  for (Normalized& folder : folders) {
    const bool covered = std::any_of(plan.folders.begin(), plan.folders.end(),
                                     [&](const std::string& kept) { return IsWithin(folder.path, kept); });
    if (!covered) plan.folders.push_back(std::move(folder.path));
  }
  // If every folder was invalid, the plan has no folders and `whole_root` stays false: nothing is
  // scanned, rather than everything.
  return plan;
}

std::vector<std::unique_ptr<DirectoryTask>> OpenScopes(int root_fd, const ScopePlan& plan) {
  std::vector<std::unique_ptr<DirectoryTask>> pending;
  for (const std::string& folder : plan.folders) {
    // c_str() would end at the NUL, so "a\0b" would open "a" instead.
    const bool has_nul = folder.find('\0') != std::string::npos;
    const int fd = has_nul ? -1 : openat(root_fd, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      // errno is saved before the logging code runs, since that may change it.
      const int error = has_nul ? EINVAL : errno;
      debug::Log("scan_mac", [&] { return "SKIP scope folder " + debug::Quoted(folder) + ": " + OsErrorText(error); });
      continue;
    }
    pending.push_back(std::make_unique<DirectoryTask>(fd, folder + "/"));
  }
  return pending;
}

}  // namespace sorvex::scanner
