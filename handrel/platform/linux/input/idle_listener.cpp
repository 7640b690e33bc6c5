/*
 * Runs a thread that turns raw X input events into the latest time per event type. The constructor
 * does all its X requests before starting the thread; from then on only the thread uses the
 * display, until the destructor has joined it. Other threads read the recorded times directly and
 * wake the thread through a pipe, either to stop it or to have it catch up. Catching up works with
 * numbered tickets under the mutex: the thread reports the highest number it has served, and a
 * caller waits until that reaches its own.
 */
#include "platform/linux/input/idle_listener.h"

#include <X11/extensions/XInput2.h>
#include <X11/extensions/scrnsaver.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "platform/platform_error.h"

namespace handrel::linux_desktop {
namespace {

constexpr char kStop = 1;
constexpr char kCatchUp = 2;
constexpr auto kCatchUpLimit = std::chrono::seconds(1);

}  // namespace

double monotonicSeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

IdleListener::IdleListener() {
  x_ = XConnection::open();
  if (!x_) throw platform::PlatformError("cannot open the X display for the input listener");
  display_ = x_->display();
  auto fail = [](const char* message) { throw platform::PlatformError(message); };
  // Version 2.1 at least: from then on raw events come during grabs too (a
  // button press grabs the pointer until its release).
  int event = 0, error = 0, major = 2, minor = 2;
  if (!XQueryExtension(display_, "XInputExtension", &inputOpcode_, &event, &error) ||
      XIQueryVersion(display_, &major, &minor) != Success || (major == 2 && minor < 1))
    fail("the X server has no input extension of version 2.1");
  XScreenSaverInfo* saver = XScreenSaverAllocInfo();
  if (!XScreenSaverQueryExtension(display_, &event, &error) || !saver ||
      !XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), saver)) {
    if (saver) XFree(saver);
    fail("the X server has no screen saver extension");
  }
  // The extension reports milliseconds.
  const double idleAtStart = saver->idle / 1000.0;
  XFree(saver);

  unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
  for (int type : {XI_RawKeyPress, XI_RawKeyRelease, XI_RawButtonPress, XI_RawButtonRelease, XI_RawMotion})
    XISetMask(bits, type);
  XIEventMask mask{XIAllMasterDevices, sizeof bits, bits};
  XISelectEvents(display_, DefaultRootWindow(display_), &mask, 1);
  // Must come before the thread starts, as handle looks up every key in this table.
  readModifierKeycodes();
  XSync(display_, False);
  times_ = std::make_unique<LastEventTimes>(monotonicSeconds(), idleAtStart);
  if (pipe(wake_) != 0) fail("cannot make the input listener's pipe");
  thread_ = std::thread([this] { run(); });
}

IdleListener::~IdleListener() {
  [[maybe_unused]] const ssize_t written = write(wake_[1], &kStop, 1);  // a pipe with room: cannot fail
  // The pipe may be closed only once the thread no longer polls it.
  thread_.join();
  close(wake_[0]);
  close(wake_[1]);
}

double IdleListener::secondsSince(int type) const { return times_->secondsSince(type, monotonicSeconds()); }

void IdleListener::catchUp() {
  std::unique_lock lock(mutex_);
  if (ended_) return;
  // The ticket is taken before the byte is written, so a thread woken by that byte sees it in
  // asked_.
  const uint64_t ticket = ++asked_;
  if (write(wake_[1], &kCatchUp, 1) != 1) return;
  caughtUp_.wait_for(lock, kCatchUpLimit, [&] { return ended_ || answered_ >= ticket; });
}

void IdleListener::readModifierKeycodes() {
  // Rebuilt from nothing, so keys that stopped being modifiers are dropped; without a map, every
  // key counts as ordinary.
  modifierKeycode_.assign(256, false);
  XModifierKeymap* map = XGetModifierMapping(display_);
  if (!map) return;
  // The map holds eight modifiers with max_keypermod slots each, and a keycode of 0 marks an empty
  // slot.
  for (int i = 0; i < 8 * map->max_keypermod; ++i)
    if (map->modifiermap[i]) modifierKeycode_[map->modifiermap[i]] = true;
  XFreeModifiermap(map);
}

void IdleListener::recordPendingEvents() {
  while (XPending(display_)) {
    XEvent event;
    XNextEvent(display_, &event);
    if (event.type == MappingNotify) {
      XRefreshKeyboardMapping(&event.xmapping);
      readModifierKeycodes();
    } else if (event.type == GenericEvent && event.xcookie.extension == inputOpcode_ &&
               XGetEventData(display_, &event.xcookie)) {
      handle(event.xcookie);
      XFreeEventData(display_, &event.xcookie);
    }
  }
}

void IdleListener::run() {
  pollfd fds[2] = {{ConnectionNumber(display_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
  for (;;) {
    // Drained before each poll, because Xlib may already have read events into its own queue,
    // where the socket no longer shows them.
    recordPendingEvents();
    if (poll(fds, 2, -1) < 0) continue;
    if (fds[0].revents & (POLLERR | POLLHUP)) break;  // the server is gone
    if (!fds[1].revents) continue;
    char wishes[64];
    const ssize_t count = read(wake_[0], wishes, sizeof wishes);
    // One read may take several requests, and a stop among them wins over any catch-up.
    if (count <= 0 || std::find(wishes, wishes + count, kStop) != wishes + count) break;
    uint64_t target;
    {
      std::lock_guard lock(mutex_);
      // Read before the round trip, so only requests made before it are answered. If asked_ goes
      // from 3 to 5 before this point, one trip serves both; a sixth made during the trip waits
      // for the next.
      target = asked_;
    }
    // Events the server made before this round trip arrive before its reply.
    XSync(display_, False);
    recordPendingEvents();
    {
      std::lock_guard lock(mutex_);
      answered_ = target;
    }
    caughtUp_.notify_all();
  }
  {
    std::lock_guard lock(mutex_);
    // Releases callers still waiting in catchUp and makes later calls return at once.
    ended_ = true;
  }
  caughtUp_.notify_all();
}

void IdleListener::handle(XGenericEventCookie& cookie) {
  const auto* raw = static_cast<const XIRawEvent*>(cookie.data);
  const double now = monotonicSeconds();
  switch (cookie.evtype) {
    case XI_RawKeyPress:
    case XI_RawKeyRelease: {
      const bool modifier = raw->detail >= 0 && raw->detail < 256 && modifierKeycode_[raw->detail];
      times_->record(eventTypeOfRawKey(cookie.evtype == XI_RawKeyPress, modifier), now);
      break;
    }
    case XI_RawButtonPress:
    case XI_RawButtonRelease: {
      const bool press = cookie.evtype == XI_RawButtonPress;
      const auto button = static_cast<unsigned>(raw->detail);
      if (auto type = eventTypeOfRawButton(press, button)) times_->record(*type, now);
      // Wheel buttons are left out because they are never held. The range check keeps the shift
      // within 32 bits; button 3 sets bit 2, the value 4.
      if (button >= 1 && button <= 32 && (button < 4 || button > 7)) {
        const unsigned bit = 1u << (button - 1);
        heldButtons_ = press ? heldButtons_ | bit : heldButtons_ & ~bit;
      }
      break;
    }
    case XI_RawMotion: times_->record(eventTypeOfRawMotion(heldButtons_), now); break;
    default: break;
  }
}

}  // namespace handrel::linux_desktop
