// The path filter of one scan: include and exclude glob sets plus a set of
// supported extensions, compiled once, then asked about every directory
// (enter or prune) and every file (keep or skip). Every decision writes its
// "[filter]" debug line.
//
// Paths are relative to the scanned root ("docs/a.pdf"); they are matched in
// Unicode NFC, and so are the patterns, so a name stored decomposed matches
// a pattern typed composed.
//
// A filter is used by one thread at a time (matching warms caches); a copy
// serves another thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "scanner/glob_set.h"

namespace sorvex::scanner {

class PathFilter {
 public:
  // Enter a directory, or prune it? Exclude patterns are tried on the path
  // and on the path + "/". Entering writes the "ENTER dir" line (the caller
  // opens the directory right after).
  //
  // `ascii`, here and below: the caller knows that every byte of the path
  // is ASCII (so already in NFC), and the filter need not look.
  bool EnterDirectory(std::string_view relative_path, bool ascii = false);

  // Keep a file (anything that is neither a directory nor a link)? In
  // order: supported extension (of the whole relative path), include set,
  // exclude set.
  bool KeepFile(std::string_view relative_path, bool ascii = false);

 private:
  friend struct PathFilterBuilder;
  PathFilter() = default;

  // Brings directory_ to the directory part of `path` (running the sets
  // on it only when it differs from the last one); returns the rest of
  // `path`.
  std::string_view ResumeAfterDirectory(std::string_view path);
  // Whether the extension, the last `extension_size` bytes of `path` (in
  // NFC), lower-cases to a supported one.
  bool SupportedExtension(std::string_view path, size_t extension_size);

  std::optional<GlobSet> include_;
  std::optional<GlobSet> exclude_;
  // The sets' states after the directory part of the last path asked
  // about, so that the entries of one directory run only their names.
  struct DirectoryState {
    std::string prefix;
    GlobSet::State include;
    GlobSet::State exclude;
  };
  DirectoryState directory_;
  std::unordered_set<std::string> extensions_;  // lower case; empty: any
  std::vector<uint64_t> short_ascii_extensions_;  // those of extensions_ packed, sorted
  size_t longest_ascii_extension_ = 0;            // in bytes, among the longer ASCII ones
  std::string nfc_buffer_;
  std::string extension_buffer_;
};

// Outcome of building: a filter, or the glob fault text of the first
// pattern that does not compile.
struct PathFilterBuild {
  std::optional<PathFilter> filter;
  std::string error;
};

// Compiles the lists as the host passed them. Exclude patterns "<base>/**"
// bring "<base>" along (unless the list already holds it), so the directory
// itself is pruned too.
PathFilterBuild BuildPathFilter(const std::vector<std::string>& include, const std::vector<std::string>& exclude,
                                const std::vector<std::string>& supported_extensions);

// Whether `pattern` compiles under the glob rules, taken as given (no NFC).
bool IsValidGlobPattern(std::string_view pattern);

}  // namespace sorvex::scanner
