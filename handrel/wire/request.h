#pragma once
// A parsed request as a command reads it: its arguments, read leniently, and
// the modifier list every request may carry.

#include <string>
#include <vector>

#include "wire/arguments.h"

namespace handrel {

struct Request {
  Args args;
  std::vector<std::string> mods;  // "mods", read for every request
};

}  // namespace handrel
