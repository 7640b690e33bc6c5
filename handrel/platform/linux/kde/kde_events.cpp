/*
 * Turns platform events into requests on KWin's fake input object. post takes the lock, refreshes
 * the keyboard map and hands the event to the key, text, scroll or pointer path; these share the
 * held modifiers, key and buttons, and their requests go out with one flush at the end. Text is
 * looked up character by character in the map; a character without a key starts a clipboard paste
 * of the rest of its line, and the events of the characters pasted with it are then swallowed. The
 * private helpers take no lock, as they expect mutex_ to be held by their caller.
 */
#include "platform/linux/kde/kde_events.h"

#include <X11/keysym.h>
#include <linux/input-event-codes.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "platform/linux/input/idle_listener.h"  // monotonicSeconds
#include "platform/linux/input/key_symbols.h"
#include "platform/linux/input/pointer_actions.h"
#include "platform/linux/kde/protocols/fake-input-client-protocol.h"
#include "platform/platform_error.h"
#include "text/utf16.h"

namespace handrel::linux_desktop {
namespace {

namespace type = platform::event_type;

constexpr double kAxisPerLine = 15;        // one wheel notch, as libinput reports it
constexpr double kPasteReadSeconds = 2;    // the application reads the pasted text within this
constexpr double kPasteSettleSeconds = 0.05;  // and inserts it within this after reading it

// Takes X's button numbers, where 1 is left, 2 middle and 3 right; any other number also becomes
// the left button.
uint32_t evdevButton(unsigned xButton) {
  switch (xButton) {
    case 2: return BTN_MIDDLE;
    case 3: return BTN_RIGHT;
    default: return BTN_LEFT;
  }
}

// The characters that end a pasted run: they are typed as keys.
bool endsRun(char32_t c) { return c == U'\n' || c == U'\r' || c == U'\t'; }

// Converts a run for the clipboard, which takes UTF-8, while matching against later events is done
// on whole code points.
std::string utf8Of(std::u32string_view codePoints) {
  std::string utf8;
  for (char32_t c : codePoints) text::appendCodePoint(utf8, c);
  return utf8;
}

}  // namespace

// The map fetched at the end may be null; each look-up checks for that, and post fetches it again
// for every event.
KdeEvents::KdeEvents(Parts parts) : parts_(std::move(parts)) {
  parts_.session.call([&] {
    fake_ = static_cast<org_kde_kwin_fake_input*>(parts_.session.bind(org_kde_kwin_fake_input_interface, 4));
  });
  if (!fake_) {
    throw platform::PlatformError(
        "KWin offers no fake input to this program (its desktop entry grant is missing or not read yet)");
  }
  // The bound object can have a lower version than the 4 asked for, and sending a key request to
  // such an object would be a protocol error.
  if (org_kde_kwin_fake_input_get_version(fake_) < ORG_KDE_KWIN_FAKE_INPUT_KEYBOARD_KEY_SINCE_VERSION) {
    // A constructor that throws gets no destructor call, so the object is destroyed here by hand.
    org_kde_kwin_fake_input_destroy(fake_);
    throw platform::PlatformError("KWin's fake input has no keyboard (version 4 is needed)");
  }
  org_kde_kwin_fake_input_authenticate(fake_, "handrel", "the desktop assistant types and clicks for the user");
  parts_.session.flush();
  // paste_ stays null without a usable clipboard, and postText takes that as the sign to skip
  // characters the map cannot type.
  if (parts_.clipboard && parts_.clipboard->available()) paste_ = std::make_unique<ClipboardPaste>(*parts_.clipboard);
  map_ = parts_.keymap.map();
}

KdeEvents::~KdeEvents() {
  {
    std::lock_guard lock(mutex_);
    if (heldKey_) pressStroke(*heldKey_, false);
    for (uint32_t b : heldButtons_) button(b, false);
    heldButtons_.clear();
    holdModifiers(0);
  }
  // The paste helper goes before fake_, because the callback it is given presses keys through
  // fake_. The last flush then sends the releases and the destroy request together.
  paste_.reset();
  org_kde_kwin_fake_input_destroy(fake_);
  parts_.session.flush();
}

std::optional<platform::EventSource> KdeEvents::createSource(platform::EventSourceState) {
  std::lock_guard lock(mutex_);
  // Sources are numbered 1, 2, 3 and so on; the number is not looked at again when events are
  // posted.
  return platform::EventSource{nextSource_++};
}

void KdeEvents::prepareText(const std::u16string& text) {
  std::lock_guard lock(mutex_);
  lookahead_.announce(text);
  // What is left of an earlier run must not swallow the first characters of the new text.
  pasted_.clear();
}

void KdeEvents::post(const platform::Event& event, platform::EventTap) {
  std::lock_guard lock(mutex_);
  // Read for each event, so a layout switch takes effect with the next key; the shared pointer
  // keeps this map alive while the event is handled.
  map_ = parts_.keymap.map();
  switch (event.type) {
    case type::KeyDown:
    // Keys do their own waiting further down: a character that was already pasted needs no pause,
    // while the scroll and pointer cases below always wait first.
    case type::KeyUp: postKey(event); break;
    case type::ScrollWheel: waitForPaste(), postScroll(event); break;
    case type::FlagsChanged: holdModifiers(event.flags); break;
    default: waitForPaste(), postPointer(event); break;
  }
  parts_.session.flush();
  parts_.idle.posted();
}

void KdeEvents::postToPid(const platform::Event& event, int32_t pid) {
  // An empty activatePid counts as a failed activation. This runs before the lock is taken, and
  // must not take it, since post locks the same non-recursive mutex.
  if (parts_.activePid() != pid && !(parts_.activatePid && parts_.activatePid(pid))) return;
  post(event, platform::EventTap::Session);
}

std::optional<Point> KdeEvents::cursorLocation() { return parts_.windows.cursor(); }

double KdeEvents::secondsSinceLastEventType(platform::EventSourceState, int) { return parts_.idle.seconds(); }

void KdeEvents::waitForPaste() {
  // pasteSettledAt_ starts at 0 and is moved on by each paste, so this sleeps just for what
  // remains: 0.02 s when 0.03 s of the 0.05 s have passed.
  const double wait = pasteSettledAt_ - monotonicSeconds();
  if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
}

void KdeEvents::postKey(const platform::Event& event) {
  // An event that carries text is typed by its characters, and its key code and modifier flags are
  // not used.
  if (!event.unicode.empty()) {
    postText(event.unicode, event.keyDown);
    return;
  }
  waitForPaste();
  auto symbol = keySymbolOfKeyCode(event.keyCode);
  auto stroke = symbol && map_ ? map_->strokeOf(*symbol) : std::nullopt;
  if (event.keyDown) {
    holdModifiers(event.flags);
    heldKey_ = stroke;
    if (stroke) pressStroke(*stroke, true);
  } else {
    // The stroke remembered from key down wins over a fresh look-up, so the key that went down is
    // the one released even if the map changed in between. The modifiers go up after it.
    if (auto held = heldKey_ ? heldKey_ : stroke) pressStroke(*held, false);
    heldKey_.reset();
    holdModifiers(0);
  }
}

void KdeEvents::postText(const std::u16string& units, bool down) {
  if (!down) {
    // Key up for a swallowed or pasted character finds no held key and so sends nothing.
    if (heldKey_) pressStroke(*heldKey_, false);
    heldKey_.reset();
    return;
  }
  // Modifiers left over from an earlier event would turn the characters into shortcuts.
  holdModifiers(0);
  const std::u32string typed = codePointsOfUtf16(units);
  // A character of a run pasted whole already.
  if (!pasted_.empty() && std::u32string_view(pasted_).starts_with(typed)) {
    pasted_.erase(0, typed.size());
    // The look-ahead has to move past swallowed characters too, or the text it reports as
    // following would fall behind the events.
    lookahead_.follow(typed);
    if (paste_) paste_->keepPasting();
    return;
  }
  // The event is not the next pasted character, so the rest of that run is given up and the text
  // is handled afresh.
  pasted_.clear();
  const auto following = lookahead_.follow(typed);
  std::vector<MappedKey> strokes;
  for (char32_t c : typed) {
    auto symbol = keySymbolOfCodePoint(c);
    auto stroke = symbol && map_ ? map_->strokeOf(*symbol) : std::nullopt;
    // One character without a key ends the look-up. The list then stays shorter than the text,
    // which sends the whole cluster to the paste below rather than typing half of it.
    if (!stroke) break;
    strokes.push_back(*stroke);
  }
  if (strokes.size() == typed.size()) {
    waitForPaste();
    if (paste_) paste_->keepPasting();
    // Every character of the cluster but the last is typed whole; the last
    // one's key stays down until the key up event.
    for (size_t i = 0; i < strokes.size(); ++i) {
      pressStroke(strokes[i], true);
      if (i + 1 < strokes.size()) pressStroke(strokes[i], false);
    }
    if (!strokes.empty()) heldKey_ = strokes.back();
    return;
  }
  if (!paste_) return;  // no clipboard: the character is skipped
  // The run from this character to the end of its line, pasted at once.
  std::u32string run = typed;
  if (following) {
    const std::u32string_view rest = *following;
    // With "naïve" and a line break announced and no key for ï, n and a are typed as keys. At ï
    // the following text is "ve" and the break, so the run becomes "ïve" and the break remains a
    // key.
    run += rest.substr(0, std::find_if(rest.begin(), rest.end(), endsRun) - rest.begin());
  }
  waitForPaste();
  // post holds mutex_ during this call, so the callback must not lock it.
  paste_->paste(utf8Of(run), [this] { pressPasteKey(); }, kPasteReadSeconds);
  pasteSettledAt_ = monotonicSeconds() + kPasteSettleSeconds;
  // Keeps the part whose events are still to come: "ve" after pasting "ïve". The events for v and
  // e each take one character off it.
  pasted_ = run.substr(typed.size());
}

void KdeEvents::pressPasteKey() {
  // Shift+Insert, else Control+V.
  auto insert = map_ ? map_->strokeOf(XK_Insert) : std::nullopt;
  // Insert qualifies just when it sits on the plain level of its key, since Shift is added here to
  // make the shortcut.
  auto shift = map_ ? map_->shiftKey() : std::nullopt;
  if (insert && shift && !insert->shift && !insert->levelThree) {
    pressStroke(MappedKey{insert->evdevCode, true, false}, true);
    pressStroke(MappedKey{insert->evdevCode, true, false}, false);
  } else {
    auto control = map_ ? map_->strokeOf(XK_Control_L) : std::nullopt;
    auto v = map_ ? map_->strokeOf(XK_v) : std::nullopt;
    if (!control || !v) return;
    // Control is pressed directly and wraps the whole V stroke, so it is down both when V goes
    // down and when it comes up.
    key(control->evdevCode, true);
    pressStroke(*v, true);
    pressStroke(*v, false);
    key(control->evdevCode, false);
  }
  // The flush in post comes only after paste has returned; without this one the keys would still
  // be in the buffer while the paste waits for the application to read.
  parts_.session.flush();
}

void KdeEvents::postPointer(const platform::Event& event) {
  const PointerAction action = pointerActionOf(event.type, event.button);
  if (action.kind == PointerAction::Kind::Ignore) return;
  holdModifiers(event.flags);
  // The pointer is moved before a button changes, so a press or release lands at the event's own
  // position.
  org_kde_kwin_fake_input_pointer_motion_absolute(fake_, wl_fixed_from_double(event.location.x),
                                                  wl_fixed_from_double(event.location.y));
  if (action.kind == PointerAction::Kind::Move) return;
  button(evdevButton(action.button), action.kind == PointerAction::Kind::Press);
  // After a press or a move the modifiers stay down, so a drag keeps them until the release or
  // until a later event asks for others.
  if (action.kind == PointerAction::Kind::Release) holdModifiers(0);
}

void KdeEvents::postScroll(const platform::Event& event) {
  holdModifiers(event.flags);
  for (const WheelPresses& presses : wheelPressesOf(event.scrollUnit, event.wheel1, event.wheel2)) {
    // X's wheel buttons: 4 up, 5 down, 6 left, 7 right; Wayland's axes grow
    // down and right.
    const uint32_t axis = presses.button <= 5 ? WL_POINTER_AXIS_VERTICAL_SCROLL : WL_POINTER_AXIS_HORIZONTAL_SCROLL;
    const double sign = presses.button == 4 || presses.button == 6 ? -1 : 1;
    // One request per line: button 4 with a count of 3 sends -15 on the vertical axis three times,
    // button 7 with a count of 1 sends +15 on the horizontal axis once.
    for (int i = 0; i < presses.count; ++i)
      org_kde_kwin_fake_input_axis(fake_, axis, wl_fixed_from_double(sign * kAxisPerLine));
  }
  holdModifiers(0);
}

// Changes only what differs between the held and the wanted modifiers. With Shift and Control held
// and Control and Alt wanted, Shift goes up, Control is left alone and Alt goes down. Passing 0
// releases them all; a modifier the map lacks is left out.
void KdeEvents::holdModifiers(uint64_t flags) {
  std::vector<uint32_t> wanted;
  for (KeySymbol symbol : modifierSymbolsOfFlags(flags))
    if (auto stroke = map_ ? map_->strokeOf(symbol) : std::nullopt) wanted.push_back(stroke->evdevCode);
  // Walking from the back keeps the indices valid across the erase and releases the latest
  // modifier first.
  for (size_t i = heldModifiers_.size(); i-- > 0;) {
    if (std::find(wanted.begin(), wanted.end(), heldModifiers_[i]) != wanted.end()) continue;
    key(heldModifiers_[i], false);
    heldModifiers_.erase(heldModifiers_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  for (uint32_t code : wanted) {
    if (std::find(heldModifiers_.begin(), heldModifiers_.end(), code) != heldModifiers_.end()) continue;
    key(code, true);
    heldModifiers_.push_back(code);
  }
}

// The level keys go down before the key and come up after it, in reverse order, so the application
// sees the key at the intended level throughout.
void KdeEvents::pressStroke(const MappedKey& stroke, bool down) {
  const auto shift = stroke.shift && map_ ? map_->shiftKey() : std::nullopt;
  const auto levelThree = stroke.levelThree && map_ ? map_->levelThreeKey() : std::nullopt;
  if (down) {
    if (shift) key(*shift, true);
    if (levelThree) key(*levelThree, true);
  }
  key(stroke.evdevCode, down);
  if (!down) {
    if (levelThree) key(*levelThree, false);
    if (shift) key(*shift, false);
  }
}

// Keeps no record of what is down; callers note it in heldKey_ or heldModifiers_ when the key
// outlasts their call.
void KdeEvents::key(uint32_t evdevCode, bool down) {
  org_kde_kwin_fake_input_keyboard_key(fake_, evdevCode,
                                       down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
}

void KdeEvents::button(uint32_t evdevCode, bool down) {
  org_kde_kwin_fake_input_button(fake_, evdevCode,
                                 down ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
  if (down) heldButtons_.push_back(evdevCode);
  else std::erase(heldButtons_, evdevCode);
}

}  // namespace handrel::linux_desktop
