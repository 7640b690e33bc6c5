#pragma once
// The keyboard map the compositor gives its clients (wl_keyboard.keymap,
// sent on the seat's keyboard at once and again whenever it changes), as a
// KeyboardMap of one layout.
//
// Threads: the keymap arrives on the session's dispatch thread; map() may
// be called from any thread.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/linux/kde/wayland/keyboard_map.h"
#include "platform/linux/kde/wayland/wayland_session.h"

namespace handrel::linux_desktop {

class KeymapWatch {
 public:
  // Asks for the seat's keyboard and waits (up to 2 s) for its keymap.
  explicit KeymapWatch(WaylandSession& session);
  ~KeymapWatch();
  KeymapWatch(const KeymapWatch&) = delete;
  KeymapWatch& operator=(const KeymapWatch&) = delete;

  // The map of layout `layout` of the compositor's keymap; libxkbcommon's
  // default map when the compositor sent none (or nothing compiles); null
  // only when even that fails.
  std::shared_ptr<const KeyboardMap> map(uint32_t layout = 0);
  // Whether the compositor's own keymap is in use.
  bool fromCompositor();

  // Called by the keyboard's listener on the dispatch thread.
  void received(std::string text);

 private:
  WaylandSession& session_;
  wl_keyboard* keyboard_ = nullptr;  // the dispatch thread's
  std::mutex mutex_;                 // guards what follows
  std::string text_;                 // the compositor's keymap ("" until it comes)
  uint64_t generation_ = 0;          // counts the keymaps received
  std::shared_ptr<const KeyboardMap> cached_;
  uint32_t cachedLayout_ = 0;
  uint64_t cachedGeneration_ = ~0ull;
};

}  // namespace handrel::linux_desktop
