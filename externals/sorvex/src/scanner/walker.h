// The directory walker: lists the files below a root through directory
// descriptors, asking the path filter which directories to enter and which
// files to keep. Every directory is opened relative to its parent's
// descriptor and every file examined relative to its directory's, so the
// walk never resolves a path from the root again and never follows a
// symbolic link met inside the tree (the root itself, and scope folders,
// are opened through links).
//
// Order: within a directory, entries in stream order; directories wait on
// a stack, so after a directory is done, the subdirectory found last in it
// is read next. No sorting. The order is the same whether the directories
// were read by one thread or several (see task_runner.h).
//
// Findings go to a scan sink, on the calling thread, as they become ready
// in that order.
//
// Problems never stop the walk: each becomes a ScanError and the walk goes
// on. Every descriptor opened is closed before Walk returns.
#pragma once

#include <string>
#include <vector>

#include "scanner/path_filter.h"
#include "scanner/scan_sink.h"

namespace sorvex::scanner {

// Walks `root` (resolved against the current directory when relative),
// handing kept files and problems to `sink`. With a non-empty
// `scope_folders` list only those folders below the root are walked (see
// scope.h). Up to `helpers` threads help the calling thread read
// directories; with 0 the walk runs on the calling thread alone.
void Walk(const std::string& root, PathFilter& filter, const std::vector<std::string>& scope_folders,
          unsigned helpers, ScanSink& sink);

}  // namespace sorvex::scanner
