// KDE Plasma's Wayland session: the composition root of its services.
//
// KWin scripts over D-Bus (kwin/) give the windows, activation, moving and
// the pointer's position to any session client; a Wayland connection
// (wayland/) gives the displays, the keyboard map, the clipboard, idle
// notifications and, with KWin's grant, fake input and the window
// management protocol (activation notifications); ScreenShot2 captures with
// the same grant. The grant is this program's own desktop entry
// (grant/desktop_grant.h), written on the first start; KWin reads it about a
// second later, so a start that has just written it waits (up to 3 s) for
// the grant before opening the services. Without KWin on the session bus
// every service refuses; without the grant, input and capture refuse.
// The clock, the catalogue, text recognition and AT-SPI are the shared
// services.

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "platform/linux/atspi/atspi_accessibility.h"
#include "platform/linux/input/field_typist.h"
#include "platform/linux/kde/grant/desktop_grant.h"
#include "platform/linux/kde/kde_events.h"
#include "platform/linux/kde/kde_screen_capture.h"
#include "platform/linux/kde/kde_window_server.h"
#include "platform/linux/kde/kde_workspace.h"
#include "platform/linux/kde/kwin/kwin_screenshots.h"
#include "platform/linux/kde/kwin/kwin_windows.h"
#include "platform/linux/kde/protocols/fake-input-client-protocol.h"
#include "platform/linux/kde/wayland/clipboard.h"
#include "platform/linux/kde/wayland/idle_watch.h"
#include "platform/linux/kde/wayland/keymap_watch.h"
#include "platform/linux/kde/wayland/outputs.h"
#include "platform/linux/kde/wayland/wayland_session.h"
#include "platform/linux/kde/wayland/window_activity.h"
#include "platform/linux/refused/refused_events.h"
#include "platform/linux/session/desktops.h"
#include "platform/linux/session/shared_services.h"
#include "platform/linux/workspace/app_identity.h"

namespace handrel::linux_desktop {
namespace {

// KWin reads a new desktop entry within about a second; a grant this young
// may not be in force yet.
constexpr std::chrono::seconds kGrantSettling{5};
constexpr double kGrantWaitSeconds = 3;
constexpr auto kGrantRetry = std::chrono::milliseconds(100);

bool grantYoung(const GrantInstall& grant) {
  if (grant.written) return true;
  struct stat info{};
  if (grant.path.empty() || stat(grant.path.c_str(), &info) != 0) return false;
  const auto age = std::chrono::system_clock::now() - std::chrono::system_clock::from_time_t(info.st_mtime);
  return age < kGrantSettling;
}

// A Wayland connection, made again until KWin offers it fake input when the
// grant was written a moment ago (KWin decides what a client may bind when
// it connects). Null, with the reason, when there is no compositor.
std::unique_ptr<WaylandSession> connectWayland(const GrantInstall& grant, std::string& reason) {
  auto session = WaylandSession::open(reason);
  if (!session || session->offered(org_kde_kwin_fake_input_interface) || !grantYoung(grant)) return session;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kGrantWaitSeconds);
  while (std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(kGrantRetry);
    session.reset();
    session = WaylandSession::open(reason);
    if (!session || session->offered(org_kde_kwin_fake_input_interface)) break;
  }
  return session;
}

class KdeDesktop : public platform::Desktop {
 public:
  KdeDesktop(std::unique_ptr<KWinScripts> scripts, std::unique_ptr<WaylandSession> session);
  ~KdeDesktop() override;

  platform::Platform& platform() override { return *platform_; }
  platform::Limits limits() const override { return limits_; }

 private:
  WindowManagerHooks accessibilityHooks();

  platform::Limits limits_;
  SharedServices shared_;
  AppIdentifier identifier_;
  std::unique_ptr<KWinScripts> scripts_;
  std::unique_ptr<WaylandSession> session_;
  std::unique_ptr<KWinWindows> windows_;
  std::unique_ptr<KWinScreenshots> screenshots_;
  std::unique_ptr<Outputs> outputs_;
  std::unique_ptr<KeymapWatch> keymap_;
  std::unique_ptr<Clipboard> clipboard_;
  std::unique_ptr<IdleWatch> idle_;
  std::unique_ptr<KdeWorkspace> workspace_;
  std::unique_ptr<WindowActivity> activity_;
  std::unique_ptr<KdeWindowServer> windowServer_;
  std::unique_ptr<platform::Events> events_;
  std::unique_ptr<FieldTypist> typist_;
  std::unique_ptr<platform::Accessibility> accessibility_;
  std::unique_ptr<KdeScreenCapture> screenCapture_;
  std::unique_ptr<platform::Platform> platform_;
};

KdeDesktop::KdeDesktop(std::unique_ptr<KWinScripts> scripts, std::unique_ptr<WaylandSession> session)
    : scripts_(std::move(scripts)), session_(std::move(session)) {
  windows_ = std::make_unique<KWinWindows>(*scripts_);
  screenshots_ = std::make_unique<KWinScreenshots>(scripts_->connection());
  workspace_ = std::make_unique<KdeWorkspace>(*windows_, identifier_, limits_.launchWaitSeconds);
  if (session_) {
    outputs_ = std::make_unique<Outputs>(*session_);
    keymap_ = std::make_unique<KeymapWatch>(*session_);
    clipboard_ = std::make_unique<Clipboard>(*session_);
    idle_ = std::make_unique<IdleWatch>(*session_);
    activity_ = std::make_unique<WindowActivity>(*session_, [w = workspace_.get()](int32_t pid) { w->activated(pid); });
  }
  auto ownerName = [w = workspace_.get()](const KWinWindow& window) { return w->identityOf(window).name.value_or(""); };
  windowServer_ = std::make_unique<KdeWindowServer>(*windows_, outputs_.get(), ownerName, /*captureAvailable=*/true);
  if (session_) {
    try {
      events_ = std::make_unique<KdeEvents>(KdeEvents::Parts{
          *session_, *keymap_, clipboard_.get(), *idle_, *windows_,
          [w = workspace_.get()](int32_t pid) { return w->activateAndWait(pid); },
          [this]() -> int32_t {
            if (activity_ && activity_->available()) return activity_->activePid();
            auto front = workspace_->frontmostApplication();
            return front ? front->pid : 0;
          }});
    } catch (const platform::PlatformError& e) {
      std::fprintf(stderr, "handrel: %s; input answers as refused\n", e.what());
    }
  }
  if (!events_) events_ = std::make_unique<RefusedEvents>();
  typist_ = std::make_unique<FieldTypist>(*events_);
  accessibility_ = std::make_unique<AtspiAccessibility>(
      [server = windowServer_.get()](int32_t pid, Rect frame, const std::string& title) {
        return server->windowMatching(pid, frame, title);
      },
      accessibilityHooks());
  screenCapture_ = std::make_unique<KdeScreenCapture>(*windows_, *screenshots_, outputs_.get(), [w = workspace_.get()] {
    std::vector<platform::ShareableApplication> apps;
    for (const auto& app : w->runningApplications()) apps.push_back({app.bundleId.value_or(""), app.pid});
    return apps;
  });
  platform_ = std::make_unique<platform::Platform>(platform::Platform{
      shared_.clock, *accessibility_, *events_, *workspace_, shared_.catalogue, *windowServer_, *screenCapture_,
      shared_.textRecognizer});
}

KdeDesktop::~KdeDesktop() {
  // The activity reports into the workspace: it goes first.
  activity_.reset();
}

// What the accessibility service asks of KWin: raising and moving or
// resizing a window go through KWin scripts; the surfaces' places come from
// KWin's window list.
WindowManagerHooks KdeDesktop::accessibilityHooks() {
  WindowManagerHooks hooks;
  hooks.activePid = [this]() -> int32_t {
    if (activity_ && activity_->available()) return activity_->activePid();
    auto front = workspace_->frontmostApplication();
    return front ? front->pid : 0;
  };
  hooks.windowAt = [this](Point p) -> std::optional<WindowManagerHooks::WindowHit> {
    auto window = windowServer_->windowAt(p);
    if (!window || !window->pid) return std::nullopt;
    return WindowManagerHooks::WindowHit{*window->pid, window->frame};
  };
  hooks.raiseWindow = [this](uint32_t number) {
    auto uuid = windows_->numbers().uuidOf(number);
    return uuid && windows_->activate(*uuid);
  };
  hooks.typeIntoFocused = [this](int32_t pid, const std::string& text) {
    return typist_->replaceFocusedText(pid, text);
  };
  hooks.activateProcess = [this](int32_t pid) { return workspace_->activateAndWait(pid); };
  hooks.moveWindow = [this](uint32_t number, std::optional<Point> position, std::optional<Size> size) {
    auto uuid = windows_->numbers().uuidOf(number);
    return uuid && windows_->moveResize(*uuid, position, size);
  };
  // Wayland toolkits give extents relative to their surface.
  hooks.surfaceOrigin = [this](int32_t pid, const std::string& title, Size surfaceSize) {
    return windowServer_->surfaceOrigin(pid, title, surfaceSize);
  };
  return hooks;
}

}  // namespace

std::unique_ptr<platform::Desktop> openKdeDesktop() {
  std::string reason;
  auto scripts = KWinScripts::open(reason);
  if (!scripts) return openRefusedDesktop(reason);
  const GrantInstall grant = installGrant();
  if (!grant.problem.empty())
    std::fprintf(stderr, "handrel: no KWin grant (%s); input and capture answer as refused\n", grant.problem.c_str());
  auto session = connectWayland(grant, reason);
  if (!session) std::fprintf(stderr, "handrel: %s; no displays, input or idle times\n", reason.c_str());
  return std::make_unique<KdeDesktop>(std::move(scripts), std::move(session));
}

}  // namespace handrel::linux_desktop
