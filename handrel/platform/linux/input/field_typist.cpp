/*
 * Replaces a field's contents by posting key events: Control+A first, then a press and release for
 * each character. The first event is addressed to the process and the later ones go to the
 * session, so that order must stay. Each post sleeps afterwards, so the call blocks for a time
 * that grows with the text.
 */
#include "platform/linux/input/field_typist.h"

#include <chrono>
#include <thread>

#include "text/utf16.h"

namespace handrel::linux_desktop {
namespace {

constexpr uint16_t kKeyA = 0x00;             // the platform's key code of A
constexpr uint64_t kControlFlag = 0x40000;   // the platform's Control modifier flag
constexpr std::chrono::milliseconds kKeyPause{12};  // between keys, as typing goes

}  // namespace

bool FieldTypist::replaceFocusedText(int32_t pid, const std::string& text) {
  auto post = [&](platform::Event event, bool first) {
    if (first) events_.postToPid(event, pid);
    else events_.post(event, platform::EventTap::Session);
    std::this_thread::sleep_for(kKeyPause);
  };
  auto selectAll = events_.createKeyboardEvent(std::nullopt, kKeyA, true);
  if (!selectAll) return false;
  selectAll->flags = kControlFlag;
  post(*selectAll, true);
  platform::Event release = *selectAll;
  release.type = platform::event_type::KeyUp;
  release.keyDown = false;
  post(release, false);

  std::u16string units = text::toUtf16(text);
  events_.prepareText(units);
  for (size_t k = 0; k < units.size();) {
    // One character: a surrogate pair stays together.
    size_t n = (units[k] >= 0xD800 && units[k] < 0xDC00 && k + 1 < units.size()) ? 2 : 1;
    auto down = events_.createKeyboardEvent(std::nullopt, 0, true);
    auto up = events_.createKeyboardEvent(std::nullopt, 0, false);
    // Characters already posted stay typed when this fails.
    if (!down || !up) return false;
    // Both events carry the character itself; the key code is 0 for every one.
    down->unicode = up->unicode = units.substr(k, n);
    post(*down, false);
    post(*up, false);
    k += n;
  }
  return true;
}

}  // namespace handrel::linux_desktop
