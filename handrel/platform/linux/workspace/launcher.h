#pragma once
// Starting an application from an argument vector, without a shell, and
// watching for its first window (through the desktop's WindowWatch).
//
// The process is started detached (it outlives this one and is never left
// as a zombie of it), with standard input, output and error on /dev/null so
// it cannot write into the reply stream. The completion reports the pid once
// a managed client window of that pid is on screen, or an error when the start
// fails or the process ends before showing a window; nothing when no window
// appears within the bound. Each launch has a watcher thread; a watcher that
// has finished is joined at the next launch (or by watchersHeld), so the
// threads kept are the running watchers and those ended since.

#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/workspace.h"

namespace handrel::linux_desktop {

// How to start an application: the argument vector (argv[0] looked up on
// PATH; no shell involved) and the folder to start it in ("": this
// process's own).
struct LaunchCommand {
  std::vector<std::string> argv;
  std::string workingDirectory;
};

// What a launch's watcher asks of the desktop, from its own thread: whether
// the process shows a window yet, and to have that window activated.
class WindowWatch {
 public:
  virtual ~WindowWatch() = default;
  // Whether `pid` owns a window the window manager manages and shows.
  virtual bool hasWindow(int32_t pid) = 0;
  // Asks for the window hasWindow found to be activated.
  virtual void activate(int32_t pid) = 0;
};

// Opens a watch for one watcher thread (with a connection of its own); null
// when the desktop cannot be reached, and the launch then completes with its
// pid at once.
using WindowWatchOpener = std::function<std::unique_ptr<WindowWatch>()>;

class Launcher {
 public:
  using Completion = std::function<void(const platform::OpenOutcome&)>;

  Launcher(double windowWaitSeconds, WindowWatchOpener openWatch)
      : windowWaitSeconds_(windowWaitSeconds), openWatch_(std::move(openWatch)) {}
  // Stops and joins the watchers; their completions are dropped.
  ~Launcher();
  Launcher(const Launcher&) = delete;
  Launcher& operator=(const Launcher&) = delete;

  // Starts the command. A failure to start completes at once with its
  // description. `activates`: ask the window manager to activate the first
  // window when it appears.
  void launch(const LaunchCommand& command, bool activates, Completion completion);

  // Joins the watchers that have finished and returns how many threads are
  // still kept (the watchers still running).
  size_t watchersHeld();

 private:
  struct Watcher {
    std::thread thread;
    bool finished = false;
  };

  void watch(int32_t pid, bool activates, const Completion& completion);
  // Takes the finished watchers out of the list (the lock held), to be
  // joined without it.
  std::list<Watcher> takeFinished();

  double windowWaitSeconds_;
  WindowWatchOpener openWatch_;
  std::mutex mutex_;
  std::condition_variable stopWake_;
  bool stopping_ = false;
  std::list<Watcher> watchers_;
};

}  // namespace handrel::linux_desktop
