/*
 * Builds the argument list for an entry in stages: expand the Exec line, locate its program, then
 * wrap it in a terminal if asked. The first stage that fails returns an error naming the entry or
 * program.
 */
#include "platform/linux/xdg/desktop_launch.h"

namespace handrel::linux_desktop {
namespace {

std::optional<std::string> findTerminal() {
  for (const char* terminal : {"x-terminal-emulator", "xterm"})
    if (auto found = findProgram(terminal)) return found;
  return std::nullopt;
}

}  // namespace

ArgvOrError launchArgv(const DesktopEntry& entry) {
  if (entry.exec.empty()) return ArgvOrError{{}, "the entry " + entry.id + " has no Exec line"};
  ArgvOrError command = expandExec(entry.exec, ExecFields{entry.icon, entry.name, entry.path});
  if (!command.ok()) return ArgvOrError{{}, "the Exec line of " + entry.id + " is malformed: " + command.error};
  // expandExec fails rather than return an empty list, so argv[0] exists.
  auto program = findProgram(command.argv[0]);
  if (!program) return ArgvOrError{{}, "program not found: " + command.argv[0]};
  command.argv[0] = *program;
  if (!entry.terminal) return command;
  auto terminal = findTerminal();
  if (!terminal) return ArgvOrError{{}, "no terminal emulator found for " + entry.id};
  // {"/usr/bin/foo", "x"} becomes {terminal, "-e", "/usr/bin/foo", "x"}.
  command.argv.insert(command.argv.begin(), {*terminal, "-e"});
  return command;
}

}  // namespace handrel::linux_desktop
