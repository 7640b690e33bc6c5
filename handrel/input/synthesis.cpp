/*
 * Turns pointer, keyboard and scroll requests into sequences of single events, each built through
 * the backend, filled in here and then posted. Creation may yield nothing, so events travel as
 * optionals down to postMouse and postKey, which drop the empty ones while the caller's timing
 * carries on. Pointer gestures first place the pointer with moveTo, then press, drag or scroll.
 * Text typing splits between named keys, sent through keyCombo, and Unicode key events for the
 * remaining clusters. The event source and the clock both come from the shared context, and the
 * sleeps block the calling thread.
 */
#include "input/synthesis.h"

#include <algorithm>

#include "input/graphemes.h"
#include "input/key_table.h"
#include "text/utf16.h"

namespace handrel::input {
namespace {

using platform::Event;
using platform::MouseButton;
namespace type = platform::event_type;

void sleep(Context& context, uint64_t micros) { context.platform.clock.sleepMicros(micros); }

std::optional<Event> mouseEvent(Context& context, int eventType, Point at, MouseButton button) {
  return context.platform.events.createMouseEvent(context.state.source, eventType, at, button);
}

std::optional<Event> keyEvent(Context& context, uint16_t keyCode, bool down) {
  return context.platform.events.createKeyboardEvent(context.state.source, keyCode, down);
}

// A mouse button event with its click state and flags, posted.
void postButton(Context& context, int eventType, Point at, MouseButton button, int64_t clickState, uint64_t flags) {
  auto event = mouseEvent(context, eventType, at, button);
  if (event) {
    event->clickState = clickState;
    event->flags = flags;
  }
  postMouse(context, event);
}

// One key event carrying a cluster's UTF-16 units, no key code, no flags.
void postUnicode(Context& context, const std::u16string& units, bool down, int32_t pid) {
  auto event = keyEvent(context, 0, down);
  if (event) {
    // Replaces whatever modifier mask the created event came with, so the text is not posted as a
    // shortcut.
    event->flags = 0;
    event->unicode = units;
  }
  postKey(context, event, pid);
}

}  // namespace

void postMouse(Context& context, const std::optional<Event>& event) {
  if (event) context.platform.events.post(*event, platform::EventTap::Session);
}

void postKey(Context& context, const std::optional<Event>& event, int32_t pid) {
  if (!event) return;
  // A pid of 0 or below means no particular target process.
  if (pid > 0) context.platform.events.postToPid(*event, pid);
  else context.platform.events.post(*event, platform::EventTap::Session);
}

void moveTo(Context& context, Point point) {
  postMouse(context, mouseEvent(context, type::MouseMoved, point, MouseButton::Left));
}

void click(Context& context, Point point, const std::string& button, int64_t count,
           const std::vector<std::string>& mods) {
  const bool right = button == "right";
  const uint64_t flags = modifierFlags(mods);
  moveTo(context, point);
  sleep(context, pause::ClickMove);
  // Clamps the count: 0 or -4 gives 1, 2 stays 2, and 7 gives 3.
  const int64_t presses = std::min<int64_t>(count >= 2 ? count : 1, 3);
  const MouseButton which = right ? MouseButton::Right : MouseButton::Left;
  // The press number doubles as the click state, so a double click posts down 1, up 1, down 2, up
  // 2.
  for (int64_t i = 1; i <= presses; ++i) {
    postButton(context, right ? type::RightMouseDown : type::LeftMouseDown, point, which, i, flags);
    sleep(context, pause::ClickHold);
    postButton(context, right ? type::RightMouseUp : type::LeftMouseUp, point, which, i, flags);
    sleep(context, pause::ClickRelease);
  }
}

void drag(Context& context, Point from, Point to) {
  moveTo(context, from);
  sleep(context, pause::DragMove);
  postMouse(context, mouseEvent(context, type::LeftMouseDown, from, MouseButton::Left));
  sleep(context, pause::DragPress);
  // Starts at 1 because the press already happened at `from`. Dragging x from 0 to 120 gives 10,
  // 20 and so on up to 110, then `to`.
  for (int k = 1; k <= kDragSteps; ++k) {
    // The last step is `to` itself, free of rounding in the interpolation.
    Point step = k == kDragSteps ? to
                                 : Point{from.x + (to.x - from.x) * k / kDragSteps,
                                         from.y + (to.y - from.y) * k / kDragSteps};
    postMouse(context, mouseEvent(context, type::LeftMouseDragged, step, MouseButton::Left));
    sleep(context, pause::DragStep);
  }
  sleep(context, pause::DragSettle);
  postMouse(context, mouseEvent(context, type::LeftMouseUp, to, MouseButton::Left));
}

bool keyCombo(Context& context, const std::string& key, const std::vector<std::string>& mods, int32_t pid) {
  // The lookup comes before any event is made, so an unknown name leaves no key half pressed.
  auto code = keyCodes().find(key);
  if (code == keyCodes().end()) return false;
  const uint64_t flags = modifierFlags(mods);
  for (bool down : {true, false}) {
    auto event = keyEvent(context, code->second, down);
    // Modifiers travel only as flags on both the down and up events; no separate modifier key
    // events are posted.
    if (event) event->flags = flags;
    postKey(context, event, pid);
    sleep(context, down ? pause::KeyHold : pause::KeyRelease);
  }
  return true;
}

void typeText(Context& context, const std::string& text, int32_t pid) {
  // Announces the whole text once, before the first event, including line breaks and tabs that are
  // then sent as named keys.
  context.platform.events.prepareText(text::toUtf16(text));
  for (std::string_view cluster : graphemeClusters(text)) {
    // CR LF forms a single grapheme cluster, so it yields one return press, not two. A lone CR
    // matches neither string and is typed as Unicode.
    if (cluster == "\n" || cluster == "\r\n") {
      keyCombo(context, "return", {}, pid);
    } else if (cluster == "\t") {
      keyCombo(context, "tab", {}, pid);
    } else {
      // One cluster may need several units, such as a surrogate pair; they stay together in one
      // event.
      const std::u16string units = text::toUtf16(cluster);
      postUnicode(context, units, true, pid);
      postUnicode(context, units, false, pid);
      sleep(context, pause::TypedCharacter);
    }
  }
}

void scroll(Context& context, Point point, int32_t dy, int32_t dx) {
  // The scroll event is created without a position, so the pointer has to be moved there first.
  moveTo(context, point);
  sleep(context, pause::ScrollMove);
  postMouse(context, context.platform.events.createScrollEvent(context.state.source, platform::ScrollUnit::Line,
                                                                /*wheelCount=*/2, dy, dx, 0));
}

}  // namespace handrel::input
