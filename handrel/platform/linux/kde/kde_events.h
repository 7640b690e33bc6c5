#pragma once
// Synthesised input on KDE Plasma's Wayland session: pointer, buttons,
// scroll and keys through KWin's fake input protocol
// (org_kde_kwin_fake_input, granted by the helper's desktop entry), text,
// the pointer's position and idle times.
//
// Keys: a key code presses the key that types its keysym (key_symbols.h) in
// the compositor's keyboard map (keymap_watch.h), with Shift or the
// third-level key when its level needs them; a keysym the map lacks is not
// typed (the map cannot be changed from outside, unlike X11's).
// Text: each character that a key of the map types is typed on that key, as
// on X11. A character that none types goes through the clipboard
// (clipboard_paste.h) together with the rest of its line: the text
// announced by prepareText is followed, and the part from that character to
// the next line break or tab (those stay keys) is pasted whole at once, its
// later characters' events then passing without effect. Without the
// clipboard manager such characters are skipped.
// Modifier flags are modifier keys, held for the event as on X11. The click
// state is not carried (Wayland applications count clicks by timing).
// Scrolling is axis motion of 15 per line (one wheel notch), lines counted
// as on X11 (pointer_actions.h).
//
// Posting to a process: the process's window is activated first (unless it
// is the active one), then the event goes to the focused window; when it
// cannot be activated, the event is dropped.
//
// Sources, taps and states are not distinguished. Idle time is the
// session's total (idle_watch.h): every event type reads the same value.
//
// Threads: the calls come from one thread at a time; the clipboard's restorer
// runs on a thread of its own.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/events.h"
#include "platform/linux/input/text_lookahead.h"
#include "platform/linux/kde/input/clipboard_paste.h"
#include "platform/linux/kde/kwin/kwin_windows.h"
#include "platform/linux/kde/wayland/idle_watch.h"
#include "platform/linux/kde/wayland/keymap_watch.h"
#include "platform/linux/kde/wayland/wayland_session.h"
#include "platform/linux/input/plain_event_creation.h"

struct org_kde_kwin_fake_input;

namespace handrel::linux_desktop {

class KdeEvents : public PlainEventCreation {
 public:
  struct Parts {
    WaylandSession& session;
    KeymapWatch& keymap;
    Clipboard* clipboard;  // null: no text outside the keyboard map
    IdleWatch& idle;
    KWinWindows& windows;  // the pointer's position
    // Brings a process's window to the front and returns once it is there
    // (true) or cannot be (false).
    std::function<bool(int32_t)> activatePid;
    // The process of the active window (0: none).
    std::function<int32_t()> activePid;
  };
  // Binds fake input and authenticates. Throws PlatformError when KWin does
  // not offer it to this process (no grant).
  explicit KdeEvents(Parts parts);
  // Releases the keys and buttons it holds.
  ~KdeEvents() override;

  std::optional<platform::EventSource> createSource(platform::EventSourceState state) override;
  void prepareText(const std::u16string& text) override;
  void post(const platform::Event& event, platform::EventTap tap) override;
  void postToPid(const platform::Event& event, int32_t pid) override;
  std::optional<Point> cursorLocation() override;
  double secondsSinceLastEventType(platform::EventSourceState state, int type) override;

 private:
  void postKey(const platform::Event& event);
  void postText(const std::u16string& text, bool down);
  void postPointer(const platform::Event& event);
  void postScroll(const platform::Event& event);
  void holdModifiers(uint64_t flags);
  void pressStroke(const MappedKey& stroke, bool down);
  void key(uint32_t evdevCode, bool down);
  void button(uint32_t evdevCode, bool down);
  void pressPasteKey();
  // The pause after a paste, so that the application inserts the text
  // before the next key reaches it.
  void waitForPaste();

  Parts parts_;
  org_kde_kwin_fake_input* fake_ = nullptr;
  std::unique_ptr<ClipboardPaste> paste_;
  std::mutex mutex_;  // guards what follows
  std::shared_ptr<const KeyboardMap> map_;
  TextLookahead lookahead_;
  std::u32string pasted_;  // code points pasted whole whose events are still to come
  std::vector<uint32_t> heldModifiers_;  // evdev codes
  std::optional<MappedKey> heldKey_;
  std::vector<uint32_t> heldButtons_;
  double pasteSettledAt_ = 0;
  int64_t nextSource_ = 1;
};

}  // namespace handrel::linux_desktop
