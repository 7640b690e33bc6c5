// A set of compiled globs matched against a path in one pass.
//
// All patterns are merged into one automaton over code points; a path is
// read once, whatever the number of patterns. The automaton is determinised
// lazily: each state set met while matching is cached with its transitions
// (a 128-entry table for ASCII, a map for other code points), so that after
// warm-up a path costs about one table lookup per byte. The cache is bounded
// and starts over when full.
//
// Matching updates that cache: a GlobSet is used by one thread at a time;
// threads that match with the same set each take a copy.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "scanner/glob_pattern.h"

namespace sorvex::scanner {

class GlobSet {
 public:
  // How a directory path matched: the path itself, only the path followed
  // by "/", or not at all.
  enum class DirectoryMatch { kNone, kExact, kTrailingSlash };

  // Builds the set of `globs` (the set of none matches nothing).
  explicit GlobSet(const std::vector<Glob>& globs);
  ~GlobSet();
  // A copy starts with the cache warmed so far (for another thread).
  GlobSet(const GlobSet& other);
  GlobSet& operator=(const GlobSet&) = delete;
  GlobSet(GlobSet&&) noexcept;
  GlobSet& operator=(GlobSet&&) noexcept;

  // True when at least one pattern matches the whole of `path` (UTF-8; an
  // invalid byte is read as U+FFFD).
  bool Matches(std::string_view path);

  // Matching in two parts, for paths that share a prefix (the files of one
  // directory): the state after the prefix, then each rest from there.
  // Split only between whole characters. A state stays valid until the
  // set's cache starts over; Valid tells.
  struct State {
    int32_t index = -1;
    uint64_t epoch = 0;
  };
  State Run(std::string_view prefix);
  bool Valid(const State& state) const;
  // Matches(prefix + rest), where `state` is Run(prefix) and still valid.
  bool MatchesFrom(const State& state, std::string_view rest);
  // MatchesFrom for a `name` that holds no "/" (the last part of a path).
  // From a state where every such name matches (the prefix has reached a
  // "*" or "**" that ends a pattern), the name is not read.
  bool MatchesNameFrom(const State& state, std::string_view name);

  // Matches `path`, and when nothing matches it, `path` + "/".
  DirectoryMatch MatchDirectory(std::string_view path);
  // MatchDirectory(prefix + rest), where `state` is Run(prefix) and still
  // valid.
  DirectoryMatch MatchDirectoryFrom(const State& state, std::string_view rest);

 private:
  class Automaton;
  DirectoryMatch DirectoryMatchAt(int32_t state);
  std::unique_ptr<Automaton> automaton_;
};

}  // namespace sorvex::scanner
