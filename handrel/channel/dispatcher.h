#pragma once
// The single entry point of every request: picks the command named by "cmd",
// reads its arguments leniently and calls it.

#include <vector>

#include "globals.h"
#include "wire/request.h"

namespace handrel {

// A command: reads its arguments, does the work and returns the reply object
// (without "id"), or throws a HelperError or a platform error.
using CommandFn = Json (*)(Context&, const Request&);

struct Command {
  const char* name;
  CommandFn run;
};

// The commands in dispatch order (channel/command_table.cpp).
const std::vector<Command>& commandTable();

// Dispatches one request object. Throws HelperError "unknown_command" when no
// command has exactly the name in "cmd"; commands' errors pass through.
Json handle(Context& context, const Json& request);

}  // namespace handrel
