#include "platform/linux/kde/wayland/keymap_watch.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace handrel::linux_desktop {
namespace {

void onKeymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
  std::string text;
  if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped != MAP_FAILED) {
      // The text ends with a NUL within `size`.
      const char* chars = static_cast<const char*>(mapped);
      text.assign(chars, strnlen(chars, size));
      munmap(mapped, size);
    }
  }
  close(fd);
  if (!text.empty()) static_cast<KeymapWatch*>(data)->received(std::move(text));
}
void onEnter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
void onLeave(void*, wl_keyboard*, uint32_t, wl_surface*) {}
void onKey(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void onModifiers(void*, wl_keyboard*, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {}
void onRepeat(void*, wl_keyboard*, int32_t, int32_t) {}

const wl_keyboard_listener kListener = {onKeymap, onEnter, onLeave, onKey, onModifiers, onRepeat};

}  // namespace

KeymapWatch::KeymapWatch(WaylandSession& session) : session_(session) {
  if (!session_.seat()) return;
  session_.call([&] {
    keyboard_ = wl_seat_get_keyboard(session_.seat());
    wl_keyboard_add_listener(keyboard_, &kListener, this);
  });
  session_.sync(2);
}

KeymapWatch::~KeymapWatch() {
  session_.call([&] {
    if (!keyboard_) return;
    if (wl_keyboard_get_version(keyboard_) >= WL_KEYBOARD_RELEASE_SINCE_VERSION) wl_keyboard_release(keyboard_);
    else wl_keyboard_destroy(keyboard_);
  });
}

void KeymapWatch::received(std::string text) {
  std::lock_guard lock(mutex_);
  text_ = std::move(text);
  ++generation_;
}

bool KeymapWatch::fromCompositor() {
  std::lock_guard lock(mutex_);
  return !text_.empty();
}

std::shared_ptr<const KeyboardMap> KeymapWatch::map(uint32_t layout) {
  std::lock_guard lock(mutex_);
  if (cached_ && cachedLayout_ == layout && cachedGeneration_ == generation_) return cached_;
  std::shared_ptr<const KeyboardMap> map;
  if (!text_.empty()) map = KeyboardMap::fromText(text_, layout);
  if (!map) map = KeyboardMap::fromDefaults();
  cached_ = map;
  cachedLayout_ = layout;
  cachedGeneration_ = generation_;
  return map;
}

}  // namespace handrel::linux_desktop
