/*
 * Keeps one application in a function-local static whose initialiser installs the desktop entry,
 * launches the process and checks it.
 */
#include "fixture_application.h"

#include <gtest/gtest.h>

#include <memory>

#include "desktop_entries.h"
#include "test_apps.h"

namespace handrel::contract {

testing::DesktopApp* fixtureApplication(const std::vector<std::string>& environment,
                                        const std::function<bool(testing::DesktopApp&)>& ready) {
  // A failed start is kept too: later calls get nullptr without a retry, and their arguments are
  // ignored.
  static std::unique_ptr<testing::DesktopApp> app = [&] {
    constexpr char kFixtureId[] = "handrel-contract-fixture";
    const std::vector<std::string> argv = testing::testWindowArgv(
        {"--wm-class", kFixtureId, "--title", kFixtureId, "--color", "#3366cc", "--geometry", "400x300+200+150"});
    // Installed before the start, under the id the window takes as its class.
    testing::installDesktopEntry(testing::TestDesktopEntry{kFixtureId, "Contract fixture", argv, kFixtureId});
    auto started = std::make_unique<testing::DesktopApp>(argv, environment);
    if (!ready(*started)) {
      ADD_FAILURE() << "the fixture application did not come up ready";
      // A bare nullptr would give the lambda two conflicting return types.
      return std::unique_ptr<testing::DesktopApp>();
    }
    return started;
  }();
  return app.get();
}

}  // namespace handrel::contract
