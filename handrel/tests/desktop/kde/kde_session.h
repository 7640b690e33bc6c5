#pragma once
// What the KDE desktop tests share: build/bin/handrel on the headless KWin
// session that scripts/desktop/run.sh starts (HANDREL_DESKTOP_SESSION=kde),
// GTK windows on Wayland named by their application id (so that they have a
// bundle identifier), waited for until the helper lists them, and short
// commands run with their output read. Every wait has a deadline; every
// application is ended by its pid when the test ends.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "desktop_app.h"
#include "desktop_entries.h"
#include "handrel_wire.h"
#include "platform/json.h"
#include "test_apps.h"
#include "wait_until.h"

namespace handrel::testing {

// The output of a short command (argv[0] looked up on PATH), or absent when
// it fails or does not end within `seconds`.
std::optional<std::string> commandOutput(const std::vector<std::string>& argv, double seconds = 5);

// The helper and the applications a test started; ended with it.
class KdeHelper {
 public:
  // The project's test window on Wayland with application id `id` (and a
  // desktop entry of that id); waited for until the helper lists it and
  // knows it by that entry. Its window record (empty when it never showed).
  Json startWindow(const std::string& id, std::vector<std::string> arguments = {});
  // An X11 terminal under Xwayland with a title; its window record.
  Json startTerminal(const std::string& title);

  // The helper's window record of a process (its frontmost window).
  std::optional<Json> windowOf(int64_t pid);
  // Waits until the helper lists a window of `pid`.
  std::optional<Json> waitForWindow(int64_t pid, double seconds = 30);
  int64_t frontPid();
  // The main display's id.
  uint32_t mainDisplay();

  HandrelWire helper;
  std::vector<std::unique_ptr<DesktopApp>> apps_;
};

class KdeSession : public ::testing::Test, public KdeHelper {};

inline std::string bundleId(const std::string& entryId) { return entryId + ".desktop"; }

}  // namespace handrel::testing
