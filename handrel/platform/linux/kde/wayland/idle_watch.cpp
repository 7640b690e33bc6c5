#include "platform/linux/kde/wayland/idle_watch.h"

#include "platform/linux/kde/protocols/ext-idle-notify-v1-client-protocol.h"
#include "platform/linux/input/idle_listener.h"  // monotonicSeconds

namespace handrel::linux_desktop {
namespace {

const ext_idle_notification_v1_listener kListener = {
    [](void* data, ext_idle_notification_v1*) { static_cast<IdleWatch*>(data)->idled(); },
    [](void* data, ext_idle_notification_v1*) { static_cast<IdleWatch*>(data)->resumed(); }};

}  // namespace

IdleWatch::IdleWatch(WaylandSession& session) : session_(session), estimate_(kIdleThreshold, monotonicSeconds()) {
  session_.call([&] {
    notifier_ = static_cast<ext_idle_notifier_v1*>(session_.bind(ext_idle_notifier_v1_interface, 1));
    if (!notifier_ || !session_.seat()) return;
    notification_ = ext_idle_notifier_v1_get_idle_notification(
        notifier_, static_cast<uint32_t>(kIdleThreshold * 1000), session_.seat());
    ext_idle_notification_v1_add_listener(notification_, &kListener, this);
  });
}

IdleWatch::~IdleWatch() {
  session_.call([&] {
    if (notification_) ext_idle_notification_v1_destroy(notification_);
    if (notifier_) ext_idle_notifier_v1_destroy(notifier_);
  });
}

void IdleWatch::idled() {
  std::lock_guard lock(mutex_);
  estimate_.idled(monotonicSeconds());
}

void IdleWatch::resumed() {
  std::lock_guard lock(mutex_);
  estimate_.resumed(monotonicSeconds());
}

void IdleWatch::posted() {
  std::lock_guard lock(mutex_);
  estimate_.posted(monotonicSeconds());
}

double IdleWatch::seconds() {
  std::lock_guard lock(mutex_);
  return estimate_.secondsSince(monotonicSeconds());
}

}  // namespace handrel::linux_desktop
