#pragma once
// Synthesised pointer, keyboard and scroll input with its fixed timing.
//
// Every event is created from the global event source and posted through
// the platform's events service; every pause is a sleep of the platform
// clock. An event that cannot be created is skipped (no fields set, nothing
// posted) and the sequence goes on with its pauses. The functions return
// after their last pause.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "globals.h"

namespace handrel::input {

// Pauses, in microseconds.
namespace pause {
inline constexpr uint64_t ClickMove = 60'000, ClickHold = 35'000, ClickRelease = 70'000;
inline constexpr uint64_t DragMove = 60'000, DragPress = 80'000, DragStep = 20'000, DragSettle = 60'000;
inline constexpr uint64_t KeyHold = 25'000, KeyRelease = 50'000;
inline constexpr uint64_t TypedCharacter = 12'000;
inline constexpr uint64_t ScrollMove = 40'000;
}  // namespace pause

inline constexpr int kDragSteps = 12;

// Posts to the session event tap; nothing when there is no event.
void postMouse(Context& context, const std::optional<platform::Event>& event);
// Posts directly to process `pid` when pid > 0, else to the session event
// tap; nothing when there is no event.
void postKey(Context& context, const std::optional<platform::Event>& event, int32_t pid);

// One mouse-moved event at the point; no pause.
void moveTo(Context& context, Point point);

// Moves to the point, then min(max(count, 1), 3) press/release pairs with
// click states 1, 2, 3 and the modifier flags of `mods` on the button
// events. `button` "right" uses the right button; any other name the left.
// 165 ms for one click, 105 ms more per further click.
void click(Context& context, Point point, const std::string& button, int64_t count,
           const std::vector<std::string>& mods);

// Left-button drag from `from` to `to` in 12 steps; 440 ms.
void drag(Context& context, Point from, Point to);

// Presses and releases a named key with modifier flags; 75 ms. False, with
// nothing posted and no pause, when the key name is unknown.
bool keyCombo(Context& context, const std::string& key, const std::vector<std::string>& mods, int32_t pid);

// Types a text by extended grapheme clusters: LF and CR LF as the return
// key, tab as the tab key (75 ms each), every other cluster as one
// key-down/key-up pair carrying its UTF-16 units (12 ms each).
void typeText(Context& context, const std::string& text, int32_t pid);

// Moves to the point, pauses 40 ms, then posts one line-unit wheel event
// with wheel 1 = dy (vertical) and wheel 2 = dx (horizontal).
void scroll(Context& context, Point point, int32_t dy, int32_t dx);

}  // namespace handrel::input
