/*
 * Answers questions about applications by grouping the shell's windows by process. Each query
 * takes a new window list through runningApplications and appsOf, and the lookups for the front
 * application, a pid or a bundle id filter that result. Unhiding and activating pick windows with
 * windowsOf and pass their ids to the shell. Between calls only the last active pid and the
 * activation handler are kept; focusChanged compares against the first and calls the second while
 * runMainLoop drives the private GLib context.
 */
#include "platform/linux/gnome/gnome_workspace.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <thread>

#include "platform/linux/workspace/chromium_family.h"

namespace handrel::linux_desktop {
namespace {

constexpr double kActivationWaitSeconds = 1.0;
constexpr auto kPollInterval = std::chrono::milliseconds(10);

// Pop-ups, tooltips and drag icons: windows of the moment, not of the
// application's own.
bool transient(const ShellWindow& w) {
  switch (w.type) {
    case MetaWindowType::DropdownMenu:
    case MetaWindowType::PopupMenu:
    case MetaWindowType::Tooltip:
    case MetaWindowType::Combo:
    case MetaWindowType::Dnd:
    case MetaWindowType::OverrideOther: return true;
    default: return false;
  }
}

bool isNormal(const ShellWindow& w) {
  return w.type == MetaWindowType::Normal || w.type == MetaWindowType::Dialog ||
         w.type == MetaWindowType::ModalDialog;
}

// The windows of a process front to back, those of its own first.
std::vector<ShellWindow> windowsOf(const std::vector<ShellWindow>& windows, int32_t pid) {
  std::vector<ShellWindow> own;
  for (const auto& w : windows)
    if (w.pid == pid) own.push_back(w);
  // The partition is stable, so both groups keep the shell's order: menu 9, window 4, window 7
  // becomes 4, 7, 9. The front element is therefore a pop-up only when the process has nothing
  // else.
  std::stable_partition(own.begin(), own.end(), [](const ShellWindow& w) { return !transient(w); });
  return own;
}

// The launcher's window watch: a window of the process that the shell
// shows.
class GnomeWindowWatch : public WindowWatch {
 public:
  explicit GnomeWindowWatch(ShellClient& shell) : shell_(shell) {}
  bool hasWindow(int32_t pid) override {
    auto windows = shell_.windows();
    if (!windows) return false;
    for (const auto& w : windowsOf(*windows, pid)) {
      if (transient(w) || !w.shown) continue;
      found_ = w.id;
      return true;
    }
    return false;
  }
  // The pid is ignored: the window raised is the one the last successful hasWindow stored, so that
  // call has to come first. An id of 0 means none was found.
  void activate(int32_t) override {
    if (found_) shell_.activateWindow(found_);
  }

 private:
  ShellClient& shell_;
  uint64_t found_ = 0;
};

}  // namespace

GnomeWorkspace::GnomeWorkspace(ShellClient& shell, AppIdentifier& identifier, double launchWaitSeconds)
    : shell_(shell),
      identifier_(identifier),
      context_(g_main_context_new()),
      loop_(g_main_loop_new(context_, FALSE)),
      launcher_(launchWaitSeconds,
                [&shell]() -> std::unique_ptr<WindowWatch> { return std::make_unique<GnomeWindowWatch>(shell); }) {
  // The callback captures this and can set activePid_ only through focusChanged. Seeding
  // activePid_ below keeps the application already in front from being announced as newly
  // activated.
  subscription_ = shell_.subscribeFocus(context_, [this](const ShellClient::Focus& focus) { focusChanged(focus); });
  // Subscribed first, so no change is missed.
  if (auto focus = shell_.focus(); focus && focus->pid > 0) activePid_ = focus->pid;
}

GnomeWorkspace::~GnomeWorkspace() {
  // The subscription goes first because its callback uses this object and is tied to context_,
  // which is released last.
  shell_.unsubscribe(subscription_, context_);
  g_main_loop_unref(loop_);
  g_main_context_unref(context_);
}

AppIdentity GnomeWorkspace::identityOf(const ShellWindow& w) {
  WindowNames names;
  names.matchedId = w.desktopId;
  names.applicationId = w.applicationId;
  for (const std::string* name : {&w.wmClass, &w.wmInstance})
    if (!name->empty()) names.classes.push_back(*name);
  return identifier_.identify(names, w.pid.value_or(0));
}

std::vector<platform::RunningApp> GnomeWorkspace::appsOf(const std::optional<std::vector<ShellWindow>>& windows) {
  std::vector<platform::RunningApp> apps;
  if (!windows) return apps;
  // The processes in the order their first window appeared (ids count up).
  std::map<int32_t, uint64_t> firstWindow;
  for (const auto& w : *windows) {
    // A window without a pid cannot be assigned to a process, so it makes no application.
    if (!w.pid) continue;
    // emplace leaves an existing entry alone, hence the min for later windows. Windows 12 and 7 of
    // pid 500 and 9 of pid 600 give 500 the id 7 and 600 the id 9, so 500 is listed first.
    auto [it, added] = firstWindow.emplace(*w.pid, w.id);
    if (!added) it->second = std::min(it->second, w.id);
  }
  std::vector<std::pair<uint64_t, int32_t>> order;
  for (const auto& [pid, id] : firstWindow) order.emplace_back(id, pid);
  std::sort(order.begin(), order.end());

  for (const auto& [firstId, pid] : order) {
    auto own = windowsOf(*windows, pid);
    // Named through its first window of its own.
    const ShellWindow* named = nullptr;
    for (const auto& w : own)
      if (!transient(w) && (!named || w.id < named->id)) named = &w;
    // Only pop-ups remain here. own is not empty, since each pid in order came from this same
    // window list.
    if (!named) named = &own.front();
    platform::RunningApp app;
    app.pid = pid;
    AppIdentity identity = identityOf(*named);
    app.bundleId = identity.bundleId;
    app.localizedName = identity.name;
    app.bundlePath = identity.path;
    bool regular = std::any_of(own.begin(), own.end(), [](const ShellWindow& w) {
      return isNormal(w) && !w.skipTaskbar;
    });
    app.activationPolicy = regular ? platform::ActivationPolicy::Regular : platform::ActivationPolicy::Accessory;
    app.active = std::any_of(own.begin(), own.end(), [](const ShellWindow& w) { return w.focused; });
    // all_of alone would also hold for a process with nothing but pop-ups and report it as hidden.
    bool anyOwn = std::any_of(own.begin(), own.end(), [](const ShellWindow& w) { return !transient(w); });
    app.hidden = anyOwn && std::all_of(own.begin(), own.end(),
                                       [](const ShellWindow& w) { return transient(w) || w.minimized; });
    apps.push_back(std::move(app));
  }
  return apps;
}

std::vector<platform::RunningApp> GnomeWorkspace::runningApplications() { return appsOf(shell_.windows()); }

std::optional<platform::RunningApp> GnomeWorkspace::frontmostApplication() {
  for (auto& app : runningApplications())
    if (app.active) return std::move(app);
  return std::nullopt;
}

std::optional<platform::RunningApp> GnomeWorkspace::runningApplication(int32_t pid) {
  if (pid <= 0) return std::nullopt;
  for (auto& app : runningApplications())
    if (app.pid == pid) return std::move(app);
  return std::nullopt;
}

std::vector<platform::RunningApp> GnomeWorkspace::runningApplications(const std::string& bundleId) {
  std::vector<platform::RunningApp> matching;
  if (bundleId.empty()) return matching;
  // Only the requested id passes through desktopFileId; an application without a bundle id does
  // not match.
  for (auto& app : runningApplications())
    if (app.bundleId && *app.bundleId == desktopFileId(bundleId)) matching.push_back(std::move(app));
  return matching;
}

bool GnomeWorkspace::unhide(int32_t pid) {
  auto windows = shell_.windows();
  if (!windows || pid <= 0) return false;
  auto own = windowsOf(*windows, pid);
  if (own.empty()) return false;
  // Goes back to front, so the frontmost minimized window is restored last. The result is true
  // even if nothing was minimized.
  for (auto it = own.rbegin(); it != own.rend(); ++it)
    if (it->minimized) shell_.unminimizeWindow(it->id);
  return true;
}

bool GnomeWorkspace::activate(int32_t pid, uint32_t) {
  auto windows = shell_.windows();
  if (!windows || pid <= 0) return false;
  auto own = windowsOf(*windows, pid);
  if (own.empty()) return false;
  // Prefers the frontmost normal or dialog window, then whatever windowsOf put first. The result
  // is the shell's answer to the request; activateAndWait checks that the focus really arrived.
  auto target = std::find_if(own.begin(), own.end(), isNormal);
  return shell_.activateWindow(target != own.end() ? target->id : own.front().id);
}

bool GnomeWorkspace::activateAndWait(int32_t pid) {
  auto focusedPid = [this] {
    auto focus = shell_.focus();
    return focus ? focus->pid : 0;
  };
  // No focus reads as 0, so without the pid > 0 test a pid of 0 would count as already focused.
  if (pid > 0 && focusedPid() == pid) return true;
  if (!activate(pid, 0)) return false;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kActivationWaitSeconds);
  for (;;) {
    // Focus is read before the deadline is tested, so there is at least one reading however long
    // the activation call took.
    if (focusedPid() == pid) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

std::optional<std::string> GnomeWorkspace::urlForApplication(const std::string& bundleId) {
  return identifier_.pathForId(bundleId);
}

void GnomeWorkspace::openApplication(const std::string& bundlePath, bool activates,
                                     std::function<void(const platform::OpenOutcome&)> completion) {
  identifier_.open(launcher_, bundlePath, activates, std::move(completion));
}

bool GnomeWorkspace::withholdsContent(int32_t pid) { return processWithholdsContent(pid); }

// This process shows no windows: no policy to apply.
void GnomeWorkspace::setActivationPolicy(platform::ActivationPolicy) {}

void GnomeWorkspace::observeActivations(std::function<void(const platform::ActivationNotification&)> handler) {
  std::lock_guard lock(handlerMutex_);
  handler_ = std::move(handler);
}

void GnomeWorkspace::runMainLoop() {
  // Makes context_ the thread's default while the loop runs, so GLib asynchronous work started
  // from its callbacks completes on this loop. Push and pop must pair on the same thread.
  g_main_context_push_thread_default(context_);
  g_main_loop_run(loop_);
  g_main_context_pop_thread_default(context_);
}

void GnomeWorkspace::focusChanged(const ShellClient::Focus& focus) {
  // A change to no focused window, or to a window of the process already
  // active, is not an activation.
  if (focus.pid <= 0 || focus.pid == activePid_) return;
  // Losing the focus leaves this value alone: 500, none, 500 announces nothing the second time,
  // while 500, 600, 500 announces both changes.
  activePid_ = focus.pid;
  auto app = runningApplication(focus.pid);
  if (!app) {  // its windows went away already: the pid is still news
    app.emplace();
    app->pid = focus.pid;
  }
  // The handler is copied under the lock and called outside it, because a handler that calls
  // observeActivations would otherwise deadlock on handlerMutex_.
  std::function<void(const platform::ActivationNotification&)> handler;
  {
    std::lock_guard lock(handlerMutex_);
    handler = handler_;
  }
  if (handler) handler(platform::ActivationNotification{app});
}

}  // namespace handrel::linux_desktop
