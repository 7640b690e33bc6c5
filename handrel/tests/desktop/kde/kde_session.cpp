/*
 * Starts test programs, asks the helper about their windows and polls until its answers match.
 * startWindow and startTerminal keep each started application in apps_, so it lives as long as the
 * fixture, and both go through waitForWindow, which repeats windowOf until a record turns up.
 * Lookups go through the one shared helper connection and find windows by process id.
 * commandOutput stands apart: it runs a program directly and collects its standard output under a
 * deadline.
 */
#include "kde_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

extern char** environ;

namespace handrel::testing {

std::optional<std::string> commandOutput(const std::vector<std::string>& argv, double seconds) {
  int out[2];
  // Close-on-exec leaves the child just the duplicate made as its standard output. A stray copy of
  // the write end in another process would hold back the end of file that the read loop waits for.
  if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (spawned != 0) {
    ::close(out[0]);
    return std::nullopt;
  }
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  bool ended = false;
  while (!ended) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Less than a millisecond left rounds down to 0 and ends the loop too.
    if (left.count() <= 0) break;
    pollfd p{out[0], POLLIN, 0};
    // A timeout or an interrupted poll goes back to the deadline check rather than to read, which
    // would block on an empty pipe.
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(out[0], buffer, sizeof buffer);
    if (n > 0) text.append(buffer, static_cast<size_t>(n));
    else ended = true;
  }
  ::close(out[0]);
  // Killed before waitpid, which has no time limit of its own; waiting afterwards also reaps the
  // child, so no zombie stays behind.
  if (!ended) kill(pid, SIGKILL);
  int status = 0;
  waitpid(pid, &status, 0);
  // Output read before a timeout or a non-zero exit is dropped, so callers never get partial text.
  if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return text;
}

Json KdeHelper::startWindow(const std::string& id, std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), {"--wm-class", id, "--title", id});
  installDesktopEntry(TestDesktopEntry{id, id, testWindowArgv({"--wm-class", id}), ""});
  apps_.push_back(std::make_unique<DesktopApp>(testWindowArgv(arguments)));
  const pid_t pid = apps_.back()->pid();
  auto window = waitForWindow(pid);
  EXPECT_TRUE(window) << "no window for " << id;
  // The helper reads desktop entries again once those it read are two
  // seconds old: until then a new one is not known.
  EXPECT_TRUE(waitUntil([&] {
    for (const auto& app : helper.request({{"cmd", "apps"}}).value("apps", Json::array()))
      if (app.value("pid", 0) == pid) return app.value("bundle_id", "") == bundleId(id);
    return false;
  }, 10)) << id << " is not known by its entry";
  // Read again because the first record dates from before the helper knew the entry.
  window = windowOf(pid);
  return window.value_or(Json());
}

Json KdeHelper::startTerminal(const std::string& title) {
  apps_.push_back(std::make_unique<DesktopApp>(terminalArgv(title)));
  auto window = waitForWindow(apps_.back()->pid());
  EXPECT_TRUE(window) << "no window for " << title;
  return window.value_or(Json());
}

std::optional<Json> KdeHelper::windowOf(int64_t pid) {
  Json reply = helper.request({{"cmd", "windows"}});
  for (const auto& w : reply.value("windows", Json::array()))
    if (w.value("pid", int64_t{0}) == pid) return w;
  return std::nullopt;
}

std::optional<Json> KdeHelper::waitForWindow(int64_t pid, double seconds) {
  std::optional<Json> window;
  // The assignment inside the condition keeps the record that ended the wait; after a timeout it
  // is still empty.
  waitUntil([&] { return (window = windowOf(pid)).has_value(); }, seconds);
  return window;
}

int64_t KdeHelper::frontPid() { return helper.request({{"cmd", "front"}}).value("pid", int64_t{0}); }

uint32_t KdeHelper::mainDisplay() {
  Json reply = helper.request({{"cmd", "displays"}});
  for (const auto& display : reply.value("displays", Json::array()))
    if (display.value("main", false)) return display.value("id", 0u);
  ADD_FAILURE() << "no main display in " << reply.dump();
  return 0;
}

}  // namespace handrel::testing
