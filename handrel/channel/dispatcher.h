#pragma once
// The single entry point of every request: picks the command named by "cmd",
// reads its arguments leniently and calls its worker.

#include <string>
#include <vector>

#include "channel/arguments.h"
#include "globals.h"

namespace handrel {

// A parsed request as the workers see it.
struct Request {
  Args args;
  std::vector<std::string> mods;  // "mods", read for every request
};

// A command's worker: returns the reply object (without "id") or throws a
// HelperError or a platform error.
using CommandFn = Json (*)(Context&, const Request&);

struct Command {
  const char* name;
  CommandFn run;
};

// The commands in dispatch order.
const std::vector<Command>& commandTable();

// Dispatches one request object. Throws HelperError "unknown_command" when no
// command has exactly the name in "cmd"; workers' errors pass through.
Json handle(Context& context, const Json& request);

}  // namespace handrel
