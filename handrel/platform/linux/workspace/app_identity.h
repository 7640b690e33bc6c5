#pragma once
// Which application a process is: the desktop entry that matches its client
// windows, or just its executable when no entry matches.
//
// A process is matched by its GTK application id (an entry of that id),
// then by its WM_CLASS class and instance names (on Wayland its app id;
// StartupWMClass, the entry's id, its program's name), then by the entry
// its compositor matched it to (GNOME Shell's own rules: sandboxed ids,
// launches), then by its executable. The entries are read from the
// XDG data folders and read again when they are more than two seconds old,
// or when an id or file asked for is not among them.

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/linux/workspace/launcher.h"
#include "platform/linux/x11/x_connection.h"
#include "platform/linux/xdg/desktop_entry_index.h"

namespace handrel::linux_desktop {

struct AppIdentity {
  std::optional<std::string> bundleId;  // the desktop-file id
  std::optional<std::string> name;      // the entry's localized name, else the executable's name
  std::optional<std::string> path;      // the desktop entry's file
};

// What a window says about its application; empty strings are unknown.
struct WindowNames {
  std::string matchedId;                // the desktop-file id a compositor matched the window to
  std::string applicationId;            // the GTK application id, or the Wayland app id
  std::vector<std::string> classes;     // WM_CLASS class, then instance name
};

// The command that launches an entry, or why there is none.
using LaunchCommandOrError = std::variant<LaunchCommand, std::string>;

// A desktop-file id with its ".desktop" suffix (ids may be named without).
std::string desktopFileId(std::string id);

// Safe to share between threads.
class AppIdentifier {
 public:
  // The identity of the process `pid`, seen through one of its client
  // windows (read on the caller's connection).
  AppIdentity identify(XConnection& x, int32_t pid, Window window);
  // The identity of the process `pid` through what one of its windows says.
  AppIdentity identify(const WindowNames& names, int32_t pid);
  // The desktop entry file of an id; absent when no entry has it.
  std::optional<std::string> pathForId(const std::string& id);
  // The command of the desktop entry at a path: an error when no entry has
  // that file or its Exec line is malformed. A Chromium-family application
  // is given its accessibility switch (chromium_family.h).
  LaunchCommandOrError commandFor(const std::string& path);
  // Opens the desktop entry at `path` with `launcher`: the completion
  // reports an entry that cannot be launched at once.
  void open(Launcher& launcher, const std::string& path, bool activates, Launcher::Completion completion);

 private:
  using Index = DesktopEntryIndex;
  // The entries, read again when stale or when `reread` is set.
  std::shared_ptr<const Index> index(bool reread);

  std::mutex mutex_;
  std::shared_ptr<const Index> index_;
  std::chrono::steady_clock::time_point readAt_;
};

}  // namespace handrel::linux_desktop
