#pragma once
// The session's idle time from KWin's idle notifications
// (ext_idle_notifier_v1 on the seat, one notification at a short
// threshold), turned into seconds by IdleEstimate. Input of every kind and
// from every source counts alike: the protocol tells no kinds apart.
// While an application inhibits idleness (a video playing), KWin sends no
// "idled" and the session reads as active.
//
// Threads: the notifications arrive on the session's dispatch thread;
// seconds() and posted() may be called from any thread.

#include <memory>
#include <mutex>

#include "platform/linux/kde/wayland/idle_estimate.h"
#include "platform/linux/kde/wayland/wayland_session.h"

struct ext_idle_notifier_v1;
struct ext_idle_notification_v1;

namespace handrel::linux_desktop {

// The threshold of the notification, in seconds: the uncertainty of the
// answer while input goes on.
inline constexpr double kIdleThreshold = 0.1;

class IdleWatch {
 public:
  // Asks for the notification; without the notifier or a seat, seconds()
  // counts from the watch's start and input posted here only.
  explicit IdleWatch(WaylandSession& session);
  ~IdleWatch();
  IdleWatch(const IdleWatch&) = delete;
  IdleWatch& operator=(const IdleWatch&) = delete;

  double seconds();
  void posted();
  // Whether the compositor sends notifications to this process.
  bool notified() const { return notification_ != nullptr; }

  // Called by the notification's listener on the dispatch thread.
  void idled();
  void resumed();

 private:
  WaylandSession& session_;
  ext_idle_notifier_v1* notifier_ = nullptr;          // the dispatch thread's
  ext_idle_notification_v1* notification_ = nullptr;
  std::mutex mutex_;
  IdleEstimate estimate_;
};

}  // namespace handrel::linux_desktop
