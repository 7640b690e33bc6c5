#include "browser_session.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "process_tree.h"
#include "wait_until.h"

extern char** environ;

namespace handrel::testing {
namespace {

// Runs a program to its end; its exit status, or -1 when it cannot start.
int run(std::vector<std::string> argv) {
  std::vector<char*> args;
  for (auto& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A new empty folder for this session's profiles, in the desktop's cache
// folder (which the desktop's stop removes, should this process die first).
std::string makeProfilesFolder() {
  const char* cache = std::getenv("XDG_CACHE_HOME");
  std::string pattern = std::string(cache && *cache ? cache : "/tmp") + "/browser-profiles-XXXXXX";
  return mkdtemp(pattern.data()) ? pattern : std::string();
}

}  // namespace

std::string testPageUrl(const std::string& fileName) {
  std::string url = "file://";
  for (char c : std::string(HANDREL_DESKTOP_PAGES "/") + fileName) url += c == ' ' ? std::string("%20") : std::string(1, c);
  return url;
}

BrowserSession::BrowserSession(BrowserKind kind) : kind_(std::move(kind)) {
  start();
  if (!problem_.empty()) problem_ = kind_.name + ": " + problem_;
}

void BrowserSession::start() {
  profiles_ = makeProfilesFolder();
  if (profiles_.empty()) {
    problem_ = "no folder for the profiles";
    return;
  }
  if (run({"/bin/bash", HANDREL_DESKTOP_SCRIPTS "/browser-entries.sh", profiles_}) != 0) {
    problem_ = "browser-entries.sh failed";
    return;
  }
  HandrelWire wire;
  // The launch waits at most 20 s for the first window; the reply can take
  // a little longer on a busy machine.
  launch_ = wire.request({{"cmd", "launch"}, {"bundle_id", kind_.bundleId}}, 40);
  if (!launch_.is_object() || !launch_.contains("pid")) {
    problem_ = "launch replied " + launch_.dump();
    return;
  }
  pid_ = launch_["pid"].get<pid_t>();
  // A start slower than the launch's bound replies pid 0: the application
  // list names the browser by its entry once it is up.
  bool listed = waitUntil(
      [&] {
        Json apps = wire.request({{"cmd", "apps"}});
        for (const auto& app : apps["apps"]) {
          if (app["bundle_id"] == kind_.bundleId && (pid_ == 0 || app["pid"] == pid_)) {
            application_ = app;
            pid_ = app["pid"].get<pid_t>();
            return true;
          }
        }
        return false;
      },
      60, std::chrono::milliseconds(200));
  if (!listed) {
    problem_ = "\"apps\" never listed " + kind_.bundleId + " (launch replied " + launch_.dump() + ")";
    return;
  }
  bool shown = waitUntil(
      [&] {
        Json windows = wire.request({{"cmd", "windows"}});
        for (const auto& w : windows["windows"]) {
          if (w["pid"] == pid_) {
            window_ = w;
            return true;
          }
        }
        return false;
      },
      60, std::chrono::milliseconds(200));
  if (!shown) {
    problem_ = "no window of pid " + std::to_string(pid_);
    return;
  }
  // Ready once the window is in the accessibility tree.
  bool accessible = waitUntil(
      [&] {
        Json observed = wire.request({{"cmd", "ax"}, {"pid", pid_}, {"max", 1}});
        for (const auto& e : observed["elements"])
          if (e["role"] == "AXWindow") return true;
        return false;
      },
      60, std::chrono::milliseconds(200));
  if (!accessible) problem_ = "its window never appeared in the accessibility tree";
}

BrowserSession::~BrowserSession() {
  std::vector<pid_t> roots;
  if (pid_ > 0) roots.push_back(pid_);
  if (!profiles_.empty()) {
    for (pid_t pid : processesWithArgumentContaining(profiles_)) roots.push_back(pid);
  }
  for (pid_t root : roots) endProcessTree(root);
  if (!profiles_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(profiles_, ignored);
  }
}

Json BrowserSession::find(HandrelWire& wire, const std::string& role, const std::string& name) {
  return wire.request({{"cmd", "find"},
                       {"pid", pid_},
                       {"hwnd", window_["id"]},
                       {"roles", {role}},
                       {"name", name},
                       {"exact", true}});
}

bool BrowserSession::addressBarReads(HandrelWire& wire, const std::string& url) {
  Json fields = wire.request({{"cmd", "find"}, {"pid", pid_}, {"hwnd", window_["id"]}, {"roles", {"AXTextField", "AXComboBox"}}});
  for (const auto& field : fields["elements"])
    if (field.value("value", "") == url) return true;
  return false;
}

Json BrowserSession::open(HandrelWire& wire, const std::string& url, const std::string& role,
                          const std::string& name, double seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  auto secondsLeft = [&] { return std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count(); };
  // Chromium selects the address bar's text a moment after ctrl+L: keys
  // typed before that are replaced by the next one. So the address is typed
  // again until the bar reads it whole, before Return.
  bool typed = false;
  while (!typed && secondsLeft() > 0) {
    wire.request({{"cmd", "key"}, {"key", "l"}, {"mods", {"ctrl"}}, {"pid", pid_}});
    wire.request({{"cmd", "type"}, {"text", url}, {"pid", pid_}});
    typed = waitUntil([&] { return addressBarReads(wire, url); }, std::min(5.0, std::max(secondsLeft(), 0.0)),
                      std::chrono::milliseconds(100));
  }
  if (!typed) return Json();
  wire.request({{"cmd", "key"}, {"key", "return"}, {"pid", pid_}});
  Json found;
  bool shown = waitUntil(
      [&] {
        // A document just loaded is in the tree a moment before its first
        // layout, its elements without extents (offscreen) until then.
        found = find(wire, role, name);
        return found.value("total", 0) > 0 && found["elements"][0]["offscreen"] == false;
      },
      std::max(secondsLeft(), 0.0), std::chrono::milliseconds(100));
  return shown ? found : Json();
}

}  // namespace handrel::testing
