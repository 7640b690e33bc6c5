#pragma once
// Synthesised input on GNOME's Wayland session, through a remote desktop
// session of the compositor (remote_desktop_session.h): the pointer moved to
// global points, buttons and wheel steps, keys by evdev code, typing of any
// text, the pointer's place and the idle time.
//
// Keys: a key code names a keysym (key_symbols.h), pressed on the key that
// has it in the compositor's keymap (keyboard_layout.h: the first group that
// has it, with Shift when it sits on the shifted level), else on the key in
// the same place of the US layout (so shortcuts work on non-Latin layouts,
// as toolkits match them on any group). Modifier flags are modifier keys,
// as on X11: before each event the modifier keys of its flags are pressed
// and the others held are released; after a key up, a button up and a
// scroll every modifier key is released. Keys and buttons already down are
// not pressed again, nor released when up (the compositor refuses both).
//
// Text (key events carrying characters) follows the text announced by
// prepareText (text_runs.h): pieces whose characters are all on keys of
// the keymap in every group (base or shifted level, Caps Lock off or the
// character without case) are typed key by key; a piece with any other
// character is pasted whole, at its first character, and the rest of its
// characters are then not sent again. A paste saves the user's clipboard
// (every type the owner offers, up to 32 types and 64 MiB), offers the text
// as the clipboard (marked as a secret for clipboard managers that keep a
// history: x-kde-passwordManagerHint), presses the paste key (paste_key.h:
// Control+V, or Control+Shift+V when the front application is a terminal
// emulator), waits until the application has taken the text (up to 2 s;
// when it takes nothing the rest of the piece falls back to keys, the
// characters without a key are lost, and the clipboard goes back at once),
// and pauses 40 ms so the application inserts the text before the next key
// arrives. The clipboard is given back (the saved types and content, now
// served by this session; an empty clipboard as an empty text) after the
// piece's last character, before any other event, after a quiet second, or
// at the end, and never within 300 ms of the application taking the paste:
// a toolkit drops a paste it is still reading when the clipboard changes
// (GTK 3). Pastes of one text in a row save the user's clipboard once.
//
// Pointer: moves go to the monitor's stream that holds the point. A button
// event moves the pointer to its point first (again, should someone else
// have moved it), and a press where the last move did not put the pointer
// comes 30 ms after the move (a press sent with the move can reach the
// window the pointer left). Wheel events are discrete steps, vertical first, pixel
// units turned into lines (pointer_actions.h). The click state is not
// carried: applications count clicks by timing.
//
// The session is made by the first event (not by reading the idle time,
// which it would reset): its keyboard and pointer exist only from their
// first event, which the compositor loses, so a new session first sends a
// key without a symbol and a pointer move by nothing, and waits for the
// seat's keymap and 50 ms more.
//
// Posting to a process: the process is brought to the front first (the
// activation hook, unless the focused window is already that process's),
// then the event goes to the focused window; when it cannot be brought to
// the front, the event is dropped.
//
// The pointer's place is the compositor's (the pointer hook, in whole
// pixels), or the last point posted while the pointer is on that point's
// pixel (finer; within half a second of the move, the compositor's pointer
// is waited for), or without the hook the last point posted. Idle times count every kind of input alike: the compositor
// knows only the time since the last input of any kind (org.gnome.Mutter.
// IdleMonitor), so each event type answers that time (input posted here
// counts at once; one reading serves the types asked within 20 ms).
//
// Event sources, taps and source states are not distinguished.
//
// Threads: calls come one at a time (the seam's contract) and hold a mutex,
// released while a process is brought to the front; a thread of this
// object gives the clipboard back after a quiet second, under the same
// mutex. The session's own threads are its business.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/events.h"
#include "platform/linux/gnome/input/keyboard_layout.h"
#include "platform/linux/gnome/input/remote_desktop_session.h"
#include "platform/linux/gnome/input/seat_keymap.h"
#include "platform/linux/gnome/input/text_runs.h"
#include "platform/linux/input/plain_event_creation.h"

namespace handrel::linux_desktop {

// What the input service asks of the rest of the desktop. Each hook may be
// empty: the service then does without (see GnomeEvents).
struct GnomeInputHooks {
  // The process of the focused window; absent when none or unknown.
  std::function<std::optional<int32_t>()> frontPid;
  // The desktop entry file of the focused window's application; absent when
  // none or unknown.
  std::function<std::optional<std::string>()> frontDesktopEntry;
  // Brings a process's window to the front; returns once it is there (true)
  // or cannot be (false).
  std::function<bool(int32_t)> activatePid;
  // The pointer's place in global coordinates; absent when unknown.
  std::function<std::optional<Point>()> pointerPosition;
};

class GnomeEvents : public PlainEventCreation {
 public:
  // Connects to nothing yet: the session comes with the first event.
  explicit GnomeEvents(GnomeInputHooks hooks);
  // Releases the keys and buttons it holds; the session ends with it.
  ~GnomeEvents() override;

  std::optional<platform::EventSource> createSource(platform::EventSourceState state) override;
  void prepareText(const std::u16string& text) override;
  void post(const platform::Event& event, platform::EventTap tap) override;
  void postToPid(const platform::Event& event, int32_t pid) override;
  std::optional<Point> cursorLocation() override;
  double secondsSinceLastEventType(platform::EventSourceState state, int type) override;

 private:
  using Content = std::map<std::string, std::string>;

  // False when no session can be had; a new one is warmed up first.
  bool readySession();
  void postReady(const platform::Event& event);
  void postKey(const platform::Event& event);
  void postText(const platform::Event& event);
  void postPointer(const platform::Event& event);
  void postScroll(const platform::Event& event);
  void holdModifiers(uint64_t flags);
  // The keymap's keys, read again when the compositor sent a new keymap.
  void refreshLayout();
  std::optional<KeyStroke> keyFor(KeySymbol symbol) const;
  bool hasTextKey(char32_t codePoint) const;
  void typeByKeys(std::u32string_view codePoints);
  void pressStroke(const KeyStroke& stroke, bool down);
  void key(uint32_t code, bool down);
  // Moves the pointer unless the last move put it there already (or
  // `evenIfThere`); a move somewhere new is the one a press waits after.
  void moveTo(Point location, bool evenIfThere = false);
  // Pastes a text; false when the application took nothing.
  bool paste(std::u32string_view text);
  Content savedClipboard();
  // Gives the user's clipboard back when it is owed, once the application
  // has had its time to read the paste.
  void giveClipboardBack();
  // The restoring thread: gives the clipboard back after a quiet second.
  void restoreWhenQuiet();

  GnomeInputHooks hooks_;
  std::mutex mutex_;  // everything below
  RemoteDesktopSession session_;
  SeatKeymap seat_;
  std::optional<KeyboardLayout> layout_;  // the compositor's keymap, absent until it came
  unsigned layoutGeneration_ = 0;
  std::optional<KeyboardLayout> usLayout_;
  bool capsLock_ = false;
  TextRuns runs_;
  std::vector<std::pair<KeySymbol, uint32_t>> heldModifiers_;  // keysym, evdev code
  std::set<uint32_t> keysDown_, buttonsDown_;
  std::optional<KeyStroke> heldKey_;  // the key of the last key down not yet released
  std::optional<Point> pointer_;      // where the last move put the pointer
  double movedAt_ = -1e300;
  std::optional<double> postedAt_;
  std::optional<std::pair<double, double>> idleRead_;  // the compositor's idle seconds, and when read
  std::optional<Content> givenBack_;      // the user's clipboard as this session serves it again
  std::optional<Content> clipboardOwed_;  // the user's clipboard while a paste holds it
  double pasteTakenAt_ = -1e300;          // when the application took the last paste
  bool pasteEndsAtKeyUp_ = false;         // the key down just handled ended a pasted piece
  std::optional<double> restoreAt_;       // when the owed clipboard goes back without input
  bool stopping_ = false;
  std::condition_variable restoreWake_;
  std::thread restorer_;
  int64_t nextSource_ = 1;
};

}  // namespace handrel::linux_desktop
