#pragma once
// Which process owns the active window, kept current by KWin's window
// management protocol (org_kde_plasma_window_management: a window object
// per window with its state flags and pid), and a report each time another
// process's window becomes the active one.
//
// KWin offers the protocol only to programs its desktop entry grant names;
// without it available() is false and nothing is reported.
//
// Threads: the state is kept on the session's dispatch thread, where the
// handler runs (it must not block); activePid() may be called from any
// thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/linux/kde/wayland/wayland_session.h"

struct org_kde_plasma_window_management;
struct org_kde_plasma_window;

namespace handrel::linux_desktop {

class WindowActivity {
 public:
  // `activated` is called with the pid of each process whose window became
  // active (not for a window of the process already active, nor when no
  // window is active).
  WindowActivity(WaylandSession& session, std::function<void(int32_t pid)> activated);
  ~WindowActivity();
  WindowActivity(const WindowActivity&) = delete;
  WindowActivity& operator=(const WindowActivity&) = delete;

  bool available() const { return management_ != nullptr; }
  // The process of the active window; 0 when none is active or not known.
  int32_t activePid() const;

  struct Window;
  // Called by the listeners on the dispatch thread.
  void windowAnnounced(const std::string& uuid);
  void windowChanged();
  void windowGone(Window* window);

 private:
  WaylandSession& session_;
  std::function<void(int32_t)> activated_;
  org_kde_plasma_window_management* management_ = nullptr;  // the dispatch thread's
  std::map<Window*, std::unique_ptr<Window>> windows_;
  mutable std::mutex mutex_;
  int32_t activePid_ = 0;
};

}  // namespace handrel::linux_desktop
