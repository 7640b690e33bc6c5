// Reads a tree of directory tasks to the end and hands what they found to
// a scan sink in walk order.
//
// Walk order is the order of one thread taking tasks from a stack: a task,
// then the tasks of its subdirectories, the one opened last first.
//
// The tasks wait on one shared stack. The calling thread takes tasks from
// it; once a task is read, its children join the stack. With `helpers` >
// 0, helper threads join once the stack holds two tasks, each with its own
// reader and its own copy of the filter, and all of them are joined before
// RunTasks returns. Between tasks, and while it waits, the calling thread
// hands every task that is read and next in walk order to the sink (and
// frees it), so the sink's work overlaps the walk. Which thread read a
// task changes nothing in what the sink receives.
//
// Debug lines follow the reading order, so a walk whose lines must come in
// walk order runs without helpers.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "scanner/directory_task.h"
#include "scanner/path_filter.h"
#include "scanner/scan_sink.h"

namespace sorvex::scanner {

// Reads `initial` (in push order: the last is read first) and every child
// they open. Rethrows on the calling thread what a reader or the sink threw
// (after the helpers have stopped); the tasks not read by then are dropped,
// closing their descriptors.
void RunTasks(std::vector<std::unique_ptr<DirectoryTask>> initial, const std::string& root, PathFilter& filter,
              unsigned helpers, ScanSink& sink);

}  // namespace sorvex::scanner
