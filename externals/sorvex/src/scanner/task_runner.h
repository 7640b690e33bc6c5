// Reads a tree of directory tasks to the end.
//
// The tasks wait on one stack (last in, first out). The calling thread
// takes tasks from it; a child pushes itself there as soon as it is open.
// With `helpers` > 0, helper threads join once the stack holds two tasks,
// each with its own reader and its own copy of the filter, and all of them
// are joined before RunTasks returns. Which thread reads a task changes
// nothing in the result: a task only fills its own lists.
//
// Debug lines follow the reading order, so a walk whose lines must come in
// walk order runs without helpers.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "scanner/directory_task.h"
#include "scanner/path_filter.h"

namespace sorvex::scanner {

// Reads `initial` (in push order: the last is read first) and every child
// they open. Each thread's kept files go to a block of its own, added to
// `blocks`; the tasks point into those blocks, so keep them until the tasks
// are collected. Rethrows on the calling thread what a reader threw
// (allocation failure); the tasks not read by then keep their descriptors
// until they are destroyed.
void RunTasks(const std::vector<DirectoryTask*>& initial, const std::string& root, PathFilter& filter,
              unsigned helpers, std::list<ScanEntries>& blocks);

}  // namespace sorvex::scanner
