#pragma once
// Synthesised input on an X server: mouse, keyboard and scroll events through
// the XTest extension, typing of any text through spare keycodes, the pointer
// position, and idle times from the raw input listener.
//
// Keyboard events with a key code press the key of that code's keysym
// (key_symbols.h). Keyboard events carrying text type it: each character
// whose keysym the keyboard has is typed on its own key (with shift when it
// is on the shifted level); the others are put on the plain and shifted
// levels of spare keycodes first, up to 32 per keymap change, those
// announced by prepareText coming next included, and kept there while they
// are used (spare_key_ring.h). The spare keycodes are emptied again in one
// change once the last announced character that needed one is typed (50 ms
// later, so that the application has read it), after a second without
// typing otherwise, and at destruction. Keymap changes are at least 250 ms
// apart, and each waits (up to a second) until the window manager has
// handled the ones before (window_manager_sync.h): typing slows down rather
// than leave the window manager behind. Characters that cannot be put on a
// key are skipped.
//
// Modifier flags are modifier keys: before each event the modifier keys of
// its flags are pressed and the others this object holds are released;
// after a key up, a button up and a scroll every modifier key is released.
// The click state is not carried (X applications count clicks by timing).
//
// Posting to a process: X has no per-process event queue. The process's
// window is brought to the front first (through `activatePid`, unless the
// active window is already that process's), then the event goes through
// XTest to the focused window. When the process cannot be brought to the
// front, the event is dropped rather than sent to another application.
//
// Event sources, taps and source states are not distinguished: every event
// goes to the server's input, and idle times count hardware and synthesised
// input alike.
//
// Threads: the calls come from one thread at a time (the seam's contract);
// a thread of its own empties the spare keys after a quiet second. One mutex
// guards the keyboard state and the input connection between the two, and
// no call sleeps or waits while it holds it: the pause between keymap
// changes and the wait for the window manager (on a connection of their
// own), the pause before the spare keys are emptied and the activation of a
// process all run with the mutex released. While a post waits before a
// keymap change, the emptying thread leaves the spare keys alone.

#include <X11/Xlib.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/events.h"
#include "platform/linux/input/idle_listener.h"
#include "platform/linux/input/spare_key_ring.h"
#include "platform/linux/input/text_lookahead.h"
#include "platform/linux/x11/window_manager_sync.h"
#include "platform/linux/input/x_keyboard.h"
#include "platform/linux/x11/x_connection.h"
#include "platform/linux/input/plain_event_creation.h"

namespace handrel::linux_desktop {

class XEvents : public PlainEventCreation {
 public:
  // Opens its connections and starts the idle listener. `activatePid` brings
  // a process's window to the front and returns once it is there (true) or
  // cannot be (false).
  // Throws PlatformError when the server cannot be reached or lacks the XTest,
  // keyboard, input (version 2.1) or screen saver extension.
  explicit XEvents(std::function<bool(int32_t)> activatePid);
  // Releases what it holds, empties the spare keycodes, stops the listener.
  ~XEvents() override;

  std::optional<platform::EventSource> createSource(platform::EventSourceState state) override;
  void prepareText(const std::u16string& text) override;
  void post(const platform::Event& event, platform::EventTap tap) override;
  void postToPid(const platform::Event& event, int32_t pid) override;
  std::optional<Point> cursorLocation() override;
  double secondsSinceLastEventType(platform::EventSourceState state, int type) override;

 private:
  using Stroke = XKeyboard::Stroke;
  // The lock of mutex_. The functions that take one are called with it held
  // and hold it again when they return; they release it while they wait.
  using Lock = std::unique_lock<std::mutex>;

  void postLocked(const platform::Event& event, Lock& lock);
  void postKey(const platform::Event& event, Lock& lock);
  // Keeps the spare keys mapped for another second; reads the keyboard map
  // afresh when none are.
  void startTyping();
  void postText(const std::u16string& text, bool down, Lock& lock);
  void postPointer(const platform::Event& event);
  void postScroll(const platform::Event& event);
  // Presses the modifier keys of the flags and releases the other ones held.
  void holdModifiers(uint64_t flags);
  // Puts the symbols the keyboard lacks on spare keycodes, in one keymap
  // change at most (symbols that find no keycode stay missing).
  void mapMissing(const std::vector<KeySymbol>& wanted, Lock& lock);
  // The key that types a symbol now; absent when there is none.
  std::optional<Stroke> keyFor(KeySymbol symbol) const;
  void pressStroke(const Stroke& stroke, bool down);
  void key(uint8_t keycode, bool down);
  bool bringToFront(int32_t pid);
  void emptySpareKeys();
  void restoreWhenQuiet();

  std::function<bool(int32_t)> activatePid_;
  // Set by each post; a reading of the idle times after one first waits for
  // the listener to record what was posted.
  std::atomic<bool> postedSinceReading_{false};
  // The window manager's sync, on a connection of its own: only a post uses
  // it, with the mutex released.
  std::unique_ptr<XConnection> syncConnection_;
  std::unique_ptr<WindowManagerSync> windowManager_;
  std::mutex mutex_;  // everything below but the listener
  std::unique_ptr<XConnection> x_;
  Display* display_ = nullptr;  // x_'s
  std::unique_ptr<XKeyboard> keyboard_;
  bool changeAhead_ = false;  // a post waits to change the keymap: the spare keys are not emptied meanwhile
  SpareKeyRing ring_;
  bool ringFresh_ = false;  // the keyboard map and spare keycodes were read since the last emptying
  TextLookahead lookahead_;
  std::optional<size_t> lastSpareNeed_;  // code points from the announced text's end to its last that needs a spare key
  bool lastTextCharacter_ = false;       // the key down just typed was that one
  std::vector<std::pair<KeySymbol, uint8_t>> heldModifiers_;
  std::optional<Stroke> heldKey_;  // the key of the last key down not yet released
  double lastChange_ = -1e300;
  std::optional<double> restoreAt_;
  bool stopping_ = false;
  std::condition_variable restoreWake_;
  std::thread restorer_;
  int64_t nextSource_ = 1;
  std::unique_ptr<IdleListener> listener_;
};

}  // namespace handrel::linux_desktop
