#pragma once
// One of the desktop tests' logging applications (desktop/apps/input_probe.py,
// entry_probe.py), started with a log file of its own, and what it logged:
// one JSON record per line, {"event": ...}. Every wait has a deadline.

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop_app.h"
#include "platform/json.h"
#include "values/geometry.h"

namespace handrel::testing {

class ProbeLog {
 public:
  // Starts desktop/apps/SCRIPT LOG ARGUMENTS... with Debian's Python.
  explicit ProbeLog(const std::string& script = "input_probe.py", const std::vector<std::string>& arguments = {});
  // Ends the application and removes the log.
  ~ProbeLog();

  // Waits until the window is shown; false when it never is.
  bool ready();
  pid_t pid() const { return app_->pid(); }
  // A point of the pad that logs pointer events (input_probe.py), as
  // fractions of its size.
  Json at(double fx, double fy) const;

  std::vector<Json> records() const;
  std::vector<Json> records(const std::string& event) const;
  // The first record that satisfies `match`, waited for up to `seconds`.
  std::optional<Json> waitFor(const std::function<bool(const Json&)>& match, double seconds = 15) const;
  // Waits until the logged text is `text`; the last text seen otherwise.
  std::string waitForText(const std::string& text, double seconds = 15) const;
  // Drops what was logged so far.
  void clear() const;

 private:
  std::string log_;
  std::unique_ptr<DesktopApp> app_;
  Rect pad_;
};

}  // namespace handrel::testing
