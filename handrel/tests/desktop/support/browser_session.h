#pragma once
// A web browser started for the desktop tests the way a user of handrel
// starts one: through handrel's "launch" of its desktop entry. The entries
// are user-level overrides that scripts/desktop/browser-entries.sh writes
// into the test desktop's own data folder, with a fresh profile made for
// this session (no first-run pages, no background network traffic; no
// sandbox for Chromium, which refuses one as root). The session ends the
// browser and every process it started, by pid, and removes the profile.

#include <sys/types.h>

#include <string>

#include "handrel_wire.h"

namespace handrel::testing {

struct BrowserKind {
  std::string name;      // for test names and messages
  std::string bundleId;  // the desktop entry's id, as "launch" takes it
};

// A page of handrel/tests/desktop/pages as a file:// address.
std::string testPageUrl(const std::string& fileName);

class BrowserSession {
 public:
  // Writes the entries, launches the browser and waits (deadlines of a
  // minute: a first start on a busy machine is slow) until it has a window
  // and that window is in the accessibility tree. Never throws: a failed
  // start leaves ready() false and problem() saying why.
  explicit BrowserSession(BrowserKind kind);
  // Ends the browser (endProcessTree: SIGTERM, then SIGKILL) with the
  // processes below it and any other process naming the profile folder,
  // then removes the folder.
  ~BrowserSession();
  BrowserSession(const BrowserSession&) = delete;
  BrowserSession& operator=(const BrowserSession&) = delete;

  bool ready() const { return problem_.empty(); }
  const std::string& problem() const { return problem_; }
  const BrowserKind& kind() const { return kind_; }
  // The reply "launch" gave ({"pid": …}; pid 0 when the window took longer
  // than the launch's own bound), and the browser's pid, window record and
  // application record as "windows" and "apps" list them.
  const Json& launchReply() const { return launch_; }
  pid_t pid() const { return pid_; }
  const Json& window() const { return window_; }
  const Json& application() const { return application_; }

  // Opens `url` as a user does: the address bar (ctrl+L), the address
  // typed (again, until the address bar reads it whole), Return; all keys go to the browser's window ("pid" given). Then
  // waits until "find" in the browser's window finds an element of `role`
  // named exactly `name` and with a box on the screen (the page's document
  // is in the accessibility tree and laid out). Returns that search's
  // reply, or null past `seconds`.
  Json open(HandrelWire& wire, const std::string& url, const std::string& role, const std::string& name,
            double seconds = 60);
  // "find" of elements of `role` named exactly `name` in the browser's
  // window.
  Json find(HandrelWire& wire, const std::string& role, const std::string& name);

 private:
  void start();
  // True when a text field or combo box (Firefox's address bar) of the
  // browser's window reads `url` exactly.
  bool addressBarReads(HandrelWire& wire, const std::string& url);

  BrowserKind kind_;
  std::string profiles_;
  std::string problem_;
  Json launch_;
  pid_t pid_ = 0;
  Json window_;
  Json application_;
};

}  // namespace handrel::testing
