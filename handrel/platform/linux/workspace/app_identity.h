#pragma once
// Which application a process is: the desktop entry that matches its client
// windows, or just its executable when no entry matches.

#include <X11/Xlib.h>

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/linux/workspace/launcher.h"
#include "platform/linux/x11/x_connection.h"

namespace handrel::x11 {

struct AppIdentity {
  std::optional<std::string> bundleId;  // the desktop-file id
  std::optional<std::string> name;      // the entry's localized name, else the executable's name
  std::optional<std::string> path;      // the desktop entry's file
};

// The command that launches an entry, or why there is none.
using LaunchCommandOrError = std::variant<LaunchCommand, std::string>;

// Safe to share between threads.
class AppIdentifier {
 public:
  // The identity of the process `pid`, seen through one of its client
  // windows (read on the caller's connection).
  AppIdentity identify(XConnection& x, int32_t pid, Window window);
  // The desktop entry file of an id; absent when no entry has it.
  std::optional<std::string> pathForId(const std::string& id);
  // The command of the desktop entry at a path (no shell involved).
  LaunchCommandOrError commandFor(const std::string& path);
};

}  // namespace handrel::x11
