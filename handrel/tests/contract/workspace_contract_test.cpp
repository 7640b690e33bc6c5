// Workspace: the frontmost application is one of the running ones and is
// active; look-ups by process id and by bundle identifier agree with the
// list; unknown ones find nothing.

#include <algorithm>

#include "backend_factory.h"
#include "platform/workspace.h"

namespace handrel::contract {
namespace {

class WorkspaceContract : public ContractTest {};

// This is 2147483632, close to the top of the 32-bit range and far above the largest pid Linux
// hands out (4194304), so no process is expected to have it.
constexpr int32_t kUnusedPid = 0x7ffffff0;

TEST_P(WorkspaceContract, TheFrontmostApplicationIsRunningAndActive) {
  auto& workspace = platform().workspace;
  const auto running = workspace.runningApplications();
  const auto front = workspace.frontmostApplication();
  // `front` is dereferenced below, so a missing frontmost application has to end the test here.
  ASSERT_TRUE(front);
  EXPECT_TRUE(front->active);
  EXPECT_TRUE(std::any_of(running.begin(), running.end(),
                          [&](const platform::RunningApp& app) { return app.pid == front->pid; }));
}

TEST_P(WorkspaceContract, LookUpsAgreeWithTheList) {
  auto& workspace = platform().workspace;
  const auto running = workspace.runningApplications();
  ASSERT_FALSE(running.empty());
  for (const platform::RunningApp& app : running) {
    SCOPED_TRACE(app.pid);
    auto byPid = workspace.runningApplication(app.pid);
    ASSERT_TRUE(byPid);
    EXPECT_EQ(byPid->bundleId, app.bundleId);
    // An application without a bundle identifier can be looked up by pid alone, so the remaining
    // checks do not apply to it.
    if (!app.bundleId) continue;
    const auto instances = workspace.runningApplications(*app.bundleId);
    // Several processes may share one bundle identifier, so the test looks for this pid among the
    // instances instead of expecting a single result.
    EXPECT_TRUE(std::any_of(instances.begin(), instances.end(),
                            [&](const platform::RunningApp& other) { return other.pid == app.pid; }));
    for (const auto& other : instances) EXPECT_EQ(other.bundleId, app.bundleId);
  }
  EXPECT_FALSE(workspace.runningApplication(kUnusedPid));
  // An unknown pid must give a plain false, like the empty results around it, and not an error.
  EXPECT_FALSE(workspace.withholdsContent(kUnusedPid));
  EXPECT_TRUE(workspace.runningApplications("invalid.contract.no-such-app").empty());
  EXPECT_FALSE(workspace.urlForApplication("invalid.contract.no-such-app"));
}

HANDREL_CONTRACT_SUITE(WorkspaceContract);

}  // namespace
}  // namespace handrel::contract
