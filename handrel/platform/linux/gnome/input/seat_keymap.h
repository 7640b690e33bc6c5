#pragma once
// The keyboard map the compositor gives its clients, read as a Wayland client
// without a window: the first seat's keyboard sends its keymap when bound
// and again whenever it changes.
//
// A seat offers a keyboard only while some keyboard device exists; on a
// headless session that is the remote desktop's own, made by its first key
// event. So the map may come only after the first key is posted.
//
// Not thread-safe: one thread at a time (GnomeEvents calls it under its
// mutex).

#include <memory>
#include <optional>
#include <string>

struct wl_display;

namespace handrel::linux_desktop {

class SeatKeymap {
 public:
  // Connects to the compositor of WAYLAND_DISPLAY; a keymap that cannot be
  // read (no display, no seat) leaves latest() absent.
  SeatKeymap();
  ~SeatKeymap();
  SeatKeymap(const SeatKeymap&) = delete;
  SeatKeymap& operator=(const SeatKeymap&) = delete;

  // The latest keymap (XKB text) after reading what the compositor sent;
  // when there is none yet, waits up to `waitSeconds` for one. Absent when
  // none came, or the connection is lost.
  std::optional<std::string> latest(double waitSeconds);
  // Counts the keymaps received, so that a caller can tell a new one.
  unsigned generation() const;

  struct State;

 private:
  // Reads and handles what the compositor sent, waiting up to `seconds`.
  bool dispatch(double seconds);

  std::unique_ptr<State> state_;
};

}  // namespace handrel::linux_desktop
