/*
 * Finds the command by exact, linear name comparison, once the arguments and the "mods" list it
 * will receive have been gathered.
 */
#include "channel/dispatcher.h"

#include "wire/errors.h"

namespace handrel {

Json handle(Context& context, const Json& request) {
  Request parsed{Args(request), {}};
  std::string cmd = parsed.args.s("cmd");
  parsed.mods = parsed.args.stringList("mods");
  for (const Command& command : commandTable()) {
    if (cmd == command.name) return command.run(context, parsed);
  }
  throw errors::unknownCommand(cmd);
}

}  // namespace handrel
