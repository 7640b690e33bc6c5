/*
 * Blocks on X events and reports when the active window's process differs from the last one seen.
 * The constructor records the starting pid without reporting it, and run compares later changes
 * with it. The mutex guards only handler_, so a handler can be set while another thread waits in
 * run.
 */
#include "platform/linux/workspace/activation_loop.h"

#include "platform/linux/workspace/running_apps.h"

namespace handrel::linux_desktop {

ActivationLoop::ActivationLoop(std::unique_ptr<XConnection> x, AppIdentifier& identifier)
    : x_(std::move(x)), identifier_(identifier) {
  XSelectInput(x_->display(), x_->root(), PropertyChangeMask);
  activePid_ = activePid(*x_);  // selected first, so no change is missed
}

void ActivationLoop::setHandler(Handler handler) {
  std::lock_guard lock(mutex_);
  handler_ = std::move(handler);
}

void ActivationLoop::run() {
  Atom activeWindowAtom = x_->atom("_NET_ACTIVE_WINDOW");
  for (;;) {
    XEvent event;
    XNextEvent(x_->display(), &event);
    if (event.type == PropertyNotify && event.xproperty.atom == activeWindowAtom) activeWindowChanged();
  }
}

void ActivationLoop::activeWindowChanged() {
  auto pid = activePid(*x_);
  if (!pid || pid == activePid_) return;
  activePid_ = pid;
  auto app = RunningAppsReader(*x_, identifier_).byPid(*pid);
  if (!app) {  // its windows went away already: the pid is still news
    app.emplace();
    app->pid = *pid;
  }
  // Copied under the lock and called outside it, so a handler may itself call setHandler without
  // deadlock.
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    handler = handler_;
  }
  if (handler) handler(platform::ActivationNotification{app});
}

}  // namespace handrel::linux_desktop
