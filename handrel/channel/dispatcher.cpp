#include "channel/dispatcher.h"

#include "channel/helper_error.h"

namespace handrel {

Json handle(Context& context, const Json& request) {
  Request parsed{Args(request), {}};
  std::string cmd = parsed.args.s("cmd");
  parsed.mods = parsed.args.stringList("mods");
  for (const Command& command : commandTable()) {
    if (cmd == command.name) return command.run(context, parsed);
  }
  throw HelperError("unknown_command", "알 수 없는 명령 " + cmd);
}

}  // namespace handrel
