#pragma once
// A real application started for a desktop test, and ended by its pid when
// the test is done. Every wait has a deadline, so a test cannot hang on an
// application that never shows up.

#include <sys/types.h>

#include <string>
#include <vector>

namespace handrel::testing {

class DesktopApp {
 public:
  // Starts argv[0] (looked up on PATH) with the arguments that follow, in
  // this process's environment plus `extraEnvironment` ("NAME=value" each),
  // with standard input from /dev/null. Throws std::runtime_error when the
  // process cannot be created (a program that is missing exits with 127).
  explicit DesktopApp(std::vector<std::string> argv, std::vector<std::string> extraEnvironment = {});
  // Ends the application (see stop).
  ~DesktopApp();
  DesktopApp(const DesktopApp&) = delete;
  DesktopApp& operator=(const DesktopApp&) = delete;

  pid_t pid() const { return pid_; }
  const std::vector<std::string>& argv() const { return argv_; }

  // Waits until the application has a top-level window that the window
  // manager manages (viewableClientWindowsOfPid, desktop_windows.h) and that is
  // viewable; returns that window's id. Returns 0 when the deadline passes or
  // the process exits first.
  unsigned long waitForWindow(double timeoutSeconds = 20);

  // Waits until the application's accessible tree has a top-level frame (the
  // accessibility registry lists an application of this pid with at least
  // one child). False when the deadline passes or the process exits first.
  bool waitForAccessible(double timeoutSeconds = 20);

  // True while the process runs.
  bool running();

  // Ends the process: SIGTERM, then SIGKILL when it is still there after
  // `timeoutSeconds` (then waits 2 s more). Returns true when it is gone
  // (reaped), false when it is still there.
  bool stop(double timeoutSeconds = 5);

 private:
  std::vector<std::string> argv_;
  pid_t pid_ = -1;
};

}  // namespace handrel::testing
