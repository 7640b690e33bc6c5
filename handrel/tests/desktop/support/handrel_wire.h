#pragma once
// build/bin/handrel driven over its standard input and output, on the desktop
// that DISPLAY and DBUS_SESSION_BUS_ADDRESS name (scripts/desktop/run.sh
// starts one around the desktop tests).

#include <string>
#include <vector>

#include "wire_process.h"

namespace handrel::testing {

class HandrelWire : public WireProcess {
 public:
  explicit HandrelWire(std::vector<std::string> arguments = {})
      : WireProcess(command(std::move(arguments))) {}

 private:
  static Command command(std::vector<std::string> arguments) {
    Command command{{HANDREL_PATH}};
    command.argv.insert(command.argv.end(), arguments.begin(), arguments.end());
    return command;
  }
};

}  // namespace handrel::testing
