// Scope folders: a scan restricted to some folders below the root.
//
// Each folder string is trimmed of Unicode white space and split at "/";
// empty and "." components are dropped, ".." or a leading "/" make it
// invalid (it is skipped with a "[scan_scope]" line). A folder that is
// empty or "." after that widens the scan to the whole root. The remaining
// folders are sorted (fewer components first, then by bytes) and folders
// equal to or below a kept one are dropped.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "scanner/directory_task.h"

namespace sorvex::scanner {

struct ScopePlan {
  bool whole_root = false;             // scan the root as without scopes
  std::vector<std::string> folders;    // normalised, sorted, no nesting
};

// Normalises the host's folder list (writing the "invalid scope folder
// skipped" lines). Precondition: `scope_folders` is not empty.
ScopePlan PlanScopes(const std::vector<std::string>& scope_folders);

// Opens every planned folder relative to `root_fd` (following a link) and
// returns their tasks (prefix "<folder>/"), in plan order; folders that do
// not open are skipped with a "[scan_mac] SKIP scope folder" line.
std::vector<std::unique_ptr<DirectoryTask>> OpenScopes(int root_fd, const ScopePlan& plan);

}  // namespace sorvex::scanner
