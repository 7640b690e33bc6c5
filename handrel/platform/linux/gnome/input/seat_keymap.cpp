#include "platform/linux/gnome/input/seat_keymap.h"

#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cmath>
#include <cstring>

#include "platform/linux/gnome/input/steady_seconds.h"

namespace handrel::linux_desktop {

struct SeatKeymap::State {
  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_seat* seat = nullptr;
  wl_keyboard* keyboard = nullptr;
  std::optional<std::string> keymap;
  unsigned generation = 0;
};

namespace {

using State = SeatKeymap::State;

State& stateOf(void* data) { return *static_cast<State*>(data); }

void onKeymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
  State& state = stateOf(data);
  if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped != MAP_FAILED) {
      // The text ends with a NUL that is counted in the size.
      const char* text = static_cast<const char*>(mapped);
      state.keymap = std::string(text, strnlen(text, size));
      ++state.generation;
      munmap(mapped, size);
    }
  }
  close(fd);
}
void onEnter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
void onLeave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
void onKey(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void onModifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void onRepeat(void*, wl_keyboard*, int32_t, int32_t) {}
const wl_keyboard_listener kKeyboardListener = {onKeymap, onEnter, onLeave, onKey, onModifiers, onRepeat};

void onCapabilities(void* data, wl_seat* seat, uint32_t capabilities) {
  State& state = stateOf(data);
  const bool hasKeyboard = capabilities & WL_SEAT_CAPABILITY_KEYBOARD;
  if (hasKeyboard && !state.keyboard) {
    state.keyboard = wl_seat_get_keyboard(seat);
    wl_keyboard_add_listener(state.keyboard, &kKeyboardListener, data);
  } else if (!hasKeyboard && state.keyboard) {
    // The map stays valid for the next keyboard, which sends its own.
    wl_keyboard_destroy(state.keyboard);
    state.keyboard = nullptr;
  }
}
void onSeatName(void*, wl_seat*, const char*) {}
const wl_seat_listener kSeatListener = {onCapabilities, onSeatName};

void onGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
  State& state = stateOf(data);
  if (state.seat || std::strcmp(interface, wl_seat_interface.name) != 0) return;
  // Version 1 has the capabilities and the keyboard's keymap.
  (void)version;
  state.seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  wl_seat_add_listener(state.seat, &kSeatListener, data);
}
void onGlobalRemove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener kRegistryListener = {onGlobal, onGlobalRemove};

}  // namespace

SeatKeymap::SeatKeymap() : state_(std::make_unique<State>()) {
  state_->display = wl_display_connect(nullptr);
  if (!state_->display) return;
  state_->registry = wl_display_get_registry(state_->display);
  wl_registry_add_listener(state_->registry, &kRegistryListener, state_.get());
  // The registry's globals, then the seat's capabilities, then the keymap.
  for (int k = 0; k < 3; ++k)
    if (wl_display_roundtrip(state_->display) < 0) break;
}

SeatKeymap::~SeatKeymap() {
  if (!state_->display) return;
  if (state_->keyboard) wl_keyboard_destroy(state_->keyboard);
  if (state_->seat) wl_seat_destroy(state_->seat);
  if (state_->registry) wl_registry_destroy(state_->registry);
  wl_display_disconnect(state_->display);
}

unsigned SeatKeymap::generation() const { return state_->generation; }

std::optional<std::string> SeatKeymap::latest(double waitSeconds) {
  if (!state_->display) return std::nullopt;
  const double deadline = steadySeconds() + waitSeconds;
  dispatch(0);
  while (!state_->keymap) {
    const double left = deadline - steadySeconds();
    if (left <= 0 || !dispatch(left)) break;
  }
  return state_->keymap;
}

bool SeatKeymap::dispatch(double seconds) {
  wl_display* display = state_->display;
  while (wl_display_prepare_read(display) != 0)
    if (wl_display_dispatch_pending(display) < 0) return false;
  if (wl_display_flush(display) < 0) {
    wl_display_cancel_read(display);
    return false;
  }
  pollfd watched{wl_display_get_fd(display), POLLIN, 0};
  const int timeoutMs = static_cast<int>(std::ceil(std::max(0.0, seconds) * 1000));
  if (poll(&watched, 1, timeoutMs) <= 0) {
    wl_display_cancel_read(display);
    return true;
  }
  if (wl_display_read_events(display) < 0) return false;
  return wl_display_dispatch_pending(display) >= 0;
}

}  // namespace handrel::linux_desktop
