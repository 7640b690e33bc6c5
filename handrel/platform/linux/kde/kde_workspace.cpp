/*
 * Answers questions about running applications by listing KWin's windows afresh for each query and
 * grouping them by owning process, so no application state is kept between calls. A process
 * without windows therefore does not appear. Activation picks one window of a process and asks
 * KWin to activate it, either returning at once or polling until the process is frontmost.
 * Activation notices take another path: activated() queues a pid under the mutex, and the main
 * loop takes it off, looks the process up and calls the observer.
 */
#include "platform/linux/kde/kde_workspace.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

#include "platform/linux/workspace/chromium_family.h"

namespace handrel::linux_desktop {
namespace {

constexpr double kActivationWaitSeconds = 1.0;
constexpr auto kActivationPoll = std::chrono::milliseconds(20);

// A window the taskbar shows: what makes its process a regular application.
bool showsInTaskbar(const KWinWindow& w) {
  return (w.type == WindowType::Normal || w.type == WindowType::Dialog) && !w.states.skipTaskbar;
}

// A minimised window counts too, through states.hidden. Unlike showsInTaskbar this ignores
// skipTaskbar, so a process reported as Accessory can still be activated.
bool activatable(const KWinWindow& w) {
  return (w.type == WindowType::Normal || w.type == WindowType::Dialog) && (w.shown || w.states.hidden);
}

// A launch's watch: the process's windows in KWin's list.
class KdeWindowWatch : public WindowWatch {
 public:
  explicit KdeWindowWatch(KdeWorkspace& workspace, KWinWindows& windows) : workspace_(workspace), windows_(windows) {}
  bool hasWindow(int32_t pid) override {
    // An absent list counts as no window, and a window without a pid compares unequal to the one
    // asked for.
    auto list = windows_.list();
    return list && std::any_of(list->begin(), list->end(),
                               [pid](const KWinWindow& w) { return w.pid == pid && activatable(w); });
  }
  void activate(int32_t pid) override { workspace_.activate(pid, 0); }

 private:
  KdeWorkspace& workspace_;
  KWinWindows& windows_;
};

}  // namespace

// The watch factory captures `this`, so the launcher's watches go back through this workspace's
// own activate() and must not outlive it.
KdeWorkspace::KdeWorkspace(KWinWindows& windows, AppIdentifier& identifier, double launchWaitSeconds)
    : windows_(windows),
      identifier_(identifier),
      launcher_(launchWaitSeconds,
                [this]() -> std::unique_ptr<WindowWatch> { return std::make_unique<KdeWindowWatch>(*this, windows_); }) {}

KdeWorkspace::~KdeWorkspace() = default;

AppIdentity KdeWorkspace::identityOf(const KWinWindow& w) {
  if (!w.pid) return AppIdentity{};
  WindowNames names;
  names.matchedId = w.desktopFileName;
  // A Wayland client's class is its app id; an X11 client's, its WM_CLASS.
  if (!w.x11Window) names.applicationId = w.resourceClass;
  names.classes = {w.resourceClass, w.resourceName};
  return identifier_.identify(names, *w.pid);
}

std::vector<platform::RunningApp> KdeWorkspace::apps(const std::vector<KWinWindow>& windows) {
  // Each process's windows, the processes in the order their first window
  // was managed.
  std::map<int32_t, std::vector<const KWinWindow*>> byPid;
  // The map holds pointers into `windows`, which must stay alive and unchanged until the result is
  // built. An entry is created only together with its first window, so no list below is empty and
  // front() is valid.
  for (const auto& w : windows)
    if (w.pid) byPid[*w.pid].push_back(&w);
  std::vector<std::pair<int64_t, int32_t>> order;
  for (const auto& [pid, list] : byPid) {
    // KWin's list need not be in managed order, so the smallest value is searched for. With
    // windows (pid 40, order 7), (pid 12, order 9) and (pid 40, order 3) the pairs are (9, 12) and
    // (3, 40), and sorting puts 40 before 12. Equal orders fall back to the lower pid.
    int64_t first = list.front()->managedOrder;
    for (const KWinWindow* w : list) first = std::min(first, w->managedOrder);
    order.emplace_back(first, pid);
  }
  std::sort(order.begin(), order.end());
  std::vector<platform::RunningApp> apps;
  for (const auto& [first, pid] : order) {
    const auto& list = byPid[pid];
    // Identified through its frontmost window that the taskbar shows.
    auto named = std::find_if(list.begin(), list.end(), [](const KWinWindow* w) { return showsInTaskbar(*w); });
    // With no taskbar window the first one in the list supplies the identity, and the process is
    // reported as Accessory below.
    const AppIdentity identity = identityOf(named != list.end() ? **named : *list.front());
    platform::RunningApp app;
    app.pid = pid;
    app.bundleId = identity.bundleId;
    app.localizedName = identity.name;
    app.bundlePath = identity.path;
    const bool regular = named != list.end();
    app.activationPolicy = regular ? platform::ActivationPolicy::Regular : platform::ActivationPolicy::Accessory;
    app.active = std::any_of(list.begin(), list.end(), [](const KWinWindow* w) { return w->active; });
    // One window that is not hidden is enough to make the application count as not hidden, whereas
    // one active window is enough to make it active.
    app.hidden = std::all_of(list.begin(), list.end(), [](const KWinWindow* w) { return w->states.hidden; });
    apps.push_back(std::move(app));
  }
  return apps;
}

std::vector<platform::RunningApp> KdeWorkspace::runningApplications() {
  auto windows = windows_.list();
  // Failure to get the list looks the same to callers as a session without windows: both give an
  // empty vector.
  return windows ? apps(*windows) : std::vector<platform::RunningApp>{};
}

std::optional<platform::RunningApp> KdeWorkspace::frontmostApplication() {
  for (auto& app : runningApplications())
    if (app.active) return app;
  return std::nullopt;
}

std::optional<platform::RunningApp> KdeWorkspace::runningApplication(int32_t pid) {
  for (auto& app : runningApplications())
    if (app.pid == pid) return app;
  return std::nullopt;
}

std::vector<platform::RunningApp> KdeWorkspace::runningApplications(const std::string& bundleId) {
  std::vector<platform::RunningApp> matching;
  if (bundleId.empty()) return matching;
  // The requested id goes through desktopFileId before the comparison, while the application's own
  // id is compared as it stands.
  for (auto& app : runningApplications())
    if (app.bundleId && *app.bundleId == desktopFileId(bundleId)) matching.push_back(std::move(app));
  return matching;
}

bool KdeWorkspace::unhide(int32_t pid) { return windows_.unhide(pid); }

std::optional<KWinWindow> KdeWorkspace::windowToActivate(int32_t pid) {
  auto windows = windows_.list();
  if (!windows) return std::nullopt;
  // The first match wins, so the result follows the order of KWin's list. The window is moved out
  // of the local list, which is discarded on return.
  for (auto& w : *windows)
    if (w.pid == pid && activatable(w)) return std::move(w);
  return std::nullopt;
}

bool KdeWorkspace::activate(int32_t pid, uint32_t) {
  auto window = windowToActivate(pid);
  if (!window) return false;
  // The outcome of the call is not looked at: true means that a window was found and the request
  // made, not that it became active. Use activateAndWait to learn that.
  windows_.activate(window->uuid);
  return true;
}

bool KdeWorkspace::activateAndWait(int32_t pid) {
  auto window = windowToActivate(pid);
  if (!window) return false;
  // Success here ends the call without polling. Otherwise the frontmost process is checked every
  // 20 ms for up to a second, at most about 50 rounds, and fewer because each round also lists the
  // windows.
  if (windows_.activate(window->uuid)) return true;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kActivationWaitSeconds);
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kActivationPoll);
    auto front = frontmostApplication();
    if (front && front->pid == pid) return true;
  }
  return false;
}

std::optional<std::string> KdeWorkspace::urlForApplication(const std::string& bundleId) {
  return identifier_.pathForId(bundleId);
}

void KdeWorkspace::openApplication(const std::string& bundlePath, bool activates,
                                   std::function<void(const platform::OpenOutcome&)> completion) {
  identifier_.open(launcher_, bundlePath, activates, std::move(completion));
}

bool KdeWorkspace::withholdsContent(int32_t pid) { return processWithholdsContent(pid); }

// This process shows no windows: no policy to apply.
void KdeWorkspace::setActivationPolicy(platform::ActivationPolicy) {}

void KdeWorkspace::observeActivations(std::function<void(const platform::ActivationNotification&)> handler) {
  std::lock_guard lock(mutex_);
  // There is one observer: a later call replaces the earlier one, and the loop uses the new one
  // from the next activation it takes off the queue.
  handler_ = std::move(handler);
}

void KdeWorkspace::activated(int32_t pid) {
  {
    // The lock ends before the notification, so the woken loop does not run straight into a held
    // mutex. Repeated pids are queued as they come and are not merged.
    std::lock_guard lock(mutex_);
    activations_.push_back(pid);
  }
  wake_.notify_all();
}

void KdeWorkspace::runMainLoop() {
  for (;;) {
    int32_t pid = 0;
    std::function<void(const platform::ActivationNotification&)> handler;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return !activations_.empty(); });
      pid = activations_.front();
      activations_.pop_front();
      // The handler is copied under the lock but called after its release, so it may itself call
      // observeActivations or activated without deadlock. The window lookup is outside the lock
      // too, so a slow answer from KWin does not block threads that report activations.
      handler = handler_;
    }
    auto app = runningApplication(pid);
    if (!app) {  // its windows went away already: the pid is still news
      app.emplace();
      app->pid = pid;
    }
    if (handler) handler(platform::ActivationNotification{app});
  }
}

}  // namespace handrel::linux_desktop
