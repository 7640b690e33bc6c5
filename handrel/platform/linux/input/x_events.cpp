/*
 * Turns platform events into XTest requests on one connection, typing characters the keyboard
 * lacks by mapping them onto spare keycodes for a while. Posting runs under one mutex: modifiers
 * are brought to the event's flags, missing symbols are mapped, then strokes go out, and the held
 * key is remembered for its key up. A second thread empties the spare keys once typing has been
 * quiet. Keymap changes drop the mutex for their waits, with a flag keeping that thread away
 * meanwhile.
 */
#include "platform/linux/input/x_events.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "platform/linux/input/pointer_actions.h"
#include "platform/linux/x11/ewmh.h"
#include "platform/platform_error.h"

namespace handrel::linux_desktop {
namespace {

namespace type = platform::event_type;

constexpr double kQuietBeforeRestore = 1.0;    // seconds without typing before the spare keys are emptied
constexpr double kChangeInterval = 0.25;       // seconds between keymap changes at least
constexpr double kWindowManagerWait = 1.0;     // seconds a change waits for the window manager at most

// A time already past returns at once, so callers need not compare it with the clock first.
void sleepUntil(double when) {
  const double wait = when - monotonicSeconds();
  if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
}

// Rounds to the nearest pixel, 1279.5 to 1280, after clamping to the signed 16-bit range X
// coordinates have.
int screenCoordinate(double value) {
  return static_cast<int>(std::lround(std::clamp(value, -32768.0, 32767.0)));
}

}  // namespace

XEvents::XEvents(std::function<bool(int32_t)> activatePid) : activatePid_(std::move(activatePid)) {
  // The window manager's answer is awaited on a connection of its own, because that wait runs
  // without the mutex and postLocked discards every event it finds on display_.
  x_ = XConnection::open();
  syncConnection_ = x_ ? XConnection::open() : nullptr;
  if (!x_ || !syncConnection_) throw platform::PlatformError("cannot open the X display for input");
  display_ = x_->display();
  try {
    int event = 0, error = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(display_, &event, &error, &major, &minor))
      throw platform::PlatformError("the X server has no XTest extension");
    keyboard_ = std::make_unique<XKeyboard>(display_);
    windowManager_ = std::make_unique<WindowManagerSync>(*syncConnection_);
    listener_ = std::make_unique<IdleListener>();
  } catch (...) {
    // The destructor does not run when the constructor throws, so these go here, while the
    // connections they use are still open.
    windowManager_.reset();
    keyboard_.reset();
    throw;
  }
  // Started last: the thread uses the members set up above, and nothing after it can throw and
  // leave it unjoined.
  restorer_ = std::thread([this] { restoreWhenQuiet(); });
}

XEvents::~XEvents() {
  {
    // Set under the mutex, so the thread cannot miss the wake between testing stopping_ and
    // starting to wait.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  restoreWake_.notify_all();
  // Joined before the mutex is taken again, since the thread needs it to leave its wait.
  restorer_.join();
  std::lock_guard lock(mutex_);
  // Keys go up while their keycodes still carry their symbols; only then are the spare keys
  // emptied.
  if (heldKey_) pressStroke(*heldKey_, false);
  holdModifiers(0);
  emptySpareKeys();
  XSync(display_, False);
  windowManager_.reset();
  keyboard_.reset();
}

std::optional<platform::EventSource> XEvents::createSource(platform::EventSourceState) {
  std::lock_guard lock(mutex_);
  return platform::EventSource{nextSource_++};
}

void XEvents::prepareText(const std::u16string& text) {
  std::lock_guard lock(mutex_);
  lookahead_.announce(text);
  startTyping();
  // The spare keys are emptied as soon as the last character that needs one
  // is typed.
  lastSpareNeed_.reset();
  const std::u32string codePoints = codePointsOfUtf16(text);
  // Searches backwards for the last character without a key and stores how many characters remain
  // from it to the end, itself included. With three characters and only the middle one missing,
  // that is 2.
  for (size_t i = codePoints.size(); i-- > 0 && !lastSpareNeed_;) {
    auto symbol = keySymbolOfCodePoint(codePoints[i]);
    if (symbol && !keyboard_->keyOf(*symbol)) lastSpareNeed_ = codePoints.size() - i;
  }
}

void XEvents::post(const platform::Event& event, platform::EventTap) {
  Lock lock(mutex_);
  postLocked(event, lock);
}

void XEvents::postToPid(const platform::Event& event, int32_t pid) {
  // The event is dropped when the window cannot be brought forward, as it would otherwise reach
  // whichever window has the focus.
  if (!bringToFront(pid)) return;
  Lock lock(mutex_);
  postLocked(event, lock);
}

std::optional<Point> XEvents::cursorLocation() {
  std::lock_guard lock(mutex_);
  Window root = None, child = None;
  int rootX = 0, rootY = 0, x = 0, y = 0;
  unsigned mask = 0;
  XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &rootX, &rootY, &x, &y, &mask);
  return Point{static_cast<double>(rootX), static_cast<double>(rootY)};
}

double XEvents::secondsSinceLastEventType(platform::EventSourceState, int eventType) {
  // Input posted here since the last reading counts at once.
  if (postedSinceReading_.exchange(false)) listener_->catchUp();
  return listener_->secondsSince(eventType);
}

void XEvents::postLocked(const platform::Event& event, Lock& lock) {
  // Nothing is read on this connection; drop what the server sent (keymap
  // notifications) so it does not pile up.
  while (XPending(display_)) {
    XEvent discarded;
    XNextEvent(display_, &discarded);
  }
  switch (event.type) {
    case type::KeyDown:
    case type::KeyUp: postKey(event, lock); break;
    case type::ScrollWheel: postScroll(event); break;
    case type::FlagsChanged: holdModifiers(event.flags); break;
    default: postPointer(event); break;
  }
  // The server has handled the requests before the flag is set; a reading that sees the flag can
  // therefore count on catchUp covering them.
  XSync(display_, False);
  postedSinceReading_ = true;
}

void XEvents::postKey(const platform::Event& event, Lock& lock) {
  startTyping();
  if (!event.unicode.empty()) {
    // Text carries its own shift in its strokes, so modifiers left from earlier events must not
    // alter it.
    holdModifiers(0);
    postText(event.unicode, event.keyDown, lock);
    return;
  }
  auto symbol = keySymbolOfKeyCode(event.keyCode);
  if (!symbol) return;
  if (event.keyDown) {
    holdModifiers(event.flags);
    if (!keyFor(*symbol)) mapMissing({*symbol}, lock);
    heldKey_ = keyFor(*symbol);
    if (heldKey_) pressStroke(*heldKey_, true);
  } else {
    // The stroke recorded at key down is preferred; a lookup serves only a key up that has none
    // recorded.
    if (auto stroke = heldKey_ ? heldKey_ : keyFor(*symbol)) pressStroke(*stroke, false);
    heldKey_.reset();
    holdModifiers(0);
  }
}

// Each key event pushes the emptying back by the full quiet time. The keymap is read again only
// for the first key after an emptying, because resetting the ring in between would forget what is
// mapped.
void XEvents::startTyping() {
  restoreAt_ = monotonicSeconds() + kQuietBeforeRestore;
  restoreWake_.notify_all();
  if (ringFresh_) return;
  keyboard_->refresh();
  ring_.reset(keyboard_->spareKeycodes());
  ringFresh_ = true;
}

void XEvents::postText(const std::u16string& text, bool down, Lock& lock) {
  if (!down) {
    if (heldKey_) pressStroke(*heldKey_, false);
    heldKey_.reset();
    if (lastTextCharacter_) {
      // Once the application has read the last key, the keymap is the
      // session's again.
      lastTextCharacter_ = false;
      lastSpareNeed_.reset();
      lock.unlock();
      sleepUntil(monotonicSeconds() + SpareKeyRing::settleSeconds());
      lock.lock();
      emptySpareKeys();
    }
    return;
  }
  const std::u32string typed = codePointsOfUtf16(text);
  const auto following = lookahead_.follow(typed);
  const std::u32string_view upcoming = following.value_or(std::u32string_view());
  // Counted from the end: the characters left after this one.
  lastTextCharacter_ = following && lastSpareNeed_ && upcoming.size() < *lastSpareNeed_;
  // A change is planned only if this character lacks a key, and then takes upcoming ones along.
  mapMissing(symbolsToMap(typed, upcoming, [this](KeySymbol s) { return keyFor(s).has_value(); }), lock);
  std::vector<Stroke> strokes;
  for (char32_t c : typed) {
    auto symbol = keySymbolOfCodePoint(c);
    auto stroke = symbol ? keyFor(*symbol) : std::nullopt;
    // A character with no keysym or no key is skipped, and the rest are still typed.
    if (stroke) strokes.push_back(*stroke);
  }
  // Every character of the cluster but the last is typed whole; the last
  // one's key stays down until the key up event.
  for (size_t i = 0; i < strokes.size(); ++i) {
    pressStroke(strokes[i], true);
    if (i + 1 < strokes.size()) pressStroke(strokes[i], false);
  }
  if (!strokes.empty()) heldKey_ = strokes.back();
}

void XEvents::postPointer(const platform::Event& event) {
  const PointerAction action = pointerActionOf(event.type, event.button);
  if (action.kind == PointerAction::Kind::Ignore) return;
  holdModifiers(event.flags);
  // The pointer moves first, so that a press or release happens at the event's location.
  XTestFakeMotionEvent(display_, -1, screenCoordinate(event.location.x), screenCoordinate(event.location.y),
                       CurrentTime);
  if (action.kind == PointerAction::Kind::Move) return;
  XTestFakeButtonEvent(display_, action.button, action.kind == PointerAction::Kind::Press, CurrentTime);
  // A press leaves its modifiers down, so they last until the matching release.
  if (action.kind == PointerAction::Kind::Release) holdModifiers(0);
}

void XEvents::postScroll(const platform::Event& event) {
  holdModifiers(event.flags);
  for (const WheelPresses& presses : wheelPressesOf(event.scrollUnit, event.wheel1, event.wheel2)) {
    for (int i = 0; i < presses.count; ++i) {
      XTestFakeButtonEvent(display_, presses.button, True, CurrentTime);
      XTestFakeButtonEvent(display_, presses.button, False, CurrentTime);
    }
  }
  holdModifiers(0);
}

// Changes only the difference: going from control and shift to shift alone releases control and
// leaves shift untouched.
void XEvents::holdModifiers(uint64_t flags) {
  const std::vector<KeySymbol> wanted = modifierSymbolsOfFlags(flags);
  // Going backwards releases in reverse pressing order and keeps the remaining indexes valid
  // across the erase.
  for (size_t i = heldModifiers_.size(); i-- > 0;) {
    if (std::find(wanted.begin(), wanted.end(), heldModifiers_[i].first) != wanted.end()) continue;
    key(heldModifiers_[i].second, false);
    heldModifiers_.erase(heldModifiers_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  for (KeySymbol symbol : wanted) {
    const bool held = std::any_of(heldModifiers_.begin(), heldModifiers_.end(),
                                  [symbol](const auto& m) { return m.first == symbol; });
    auto stroke = keyboard_->keyOf(symbol);
    if (held || !stroke) continue;
    key(stroke->keycode, true);
    // The keycode is kept with the symbol so that the release goes to the very key that was
    // pressed.
    heldModifiers_.emplace_back(symbol, stroke->keycode);
  }
}

void XEvents::mapMissing(const std::vector<KeySymbol>& wanted, Lock& lock) {
  if (wanted.empty()) return;
  const std::vector<SpareAssignment> plan = ring_.plan(wanted);
  if (plan.empty()) return;
  // The later of two limits counts: a change at 10.00 and a press at 10.23 on a place to be reused
  // give max(10.25, 10.28), so 10.28.
  double notBefore = lastChange_ + kChangeInterval;
  if (auto lastPress = ring_.lastPressAmong(plan)) notBefore = std::max(notBefore, *lastPress + SpareKeyRing::settleSeconds());
  // Calls come one at a time, and the emptying thread keeps off the spare
  // keys while changeAhead_ is set: the plan still holds after the waits.
  changeAhead_ = true;
  lock.unlock();
  sleepUntil(notBefore);
  windowManager_->wait(kWindowManagerWait);
  lock.lock();
  changeAhead_ = false;
  restoreWake_.notify_all();
  // A failed change is not committed, so the ring does not claim symbols the keyboard never got.
  if (!keyboard_->put(ring_.contentAfter(plan))) return;
  lastChange_ = monotonicSeconds();
  ring_.commit(plan, lastChange_);
}

std::optional<XEvents::Stroke> XEvents::keyFor(KeySymbol symbol) const {
  // Spare places come first, then the keyboard's own keys; level 1 needs shift.
  if (auto place = ring_.placeOf(symbol)) return Stroke{place->keycode, place->level == 1};
  return keyboard_->keyOf(symbol);
}

// Shift goes down before the key and up after it, so the key is read at its shifted level
// throughout.
void XEvents::pressStroke(const Stroke& stroke, bool down) {
  const auto shift = stroke.shift ? keyboard_->keyOf(XK_Shift_L) : std::nullopt;
  if (down && shift) key(shift->keycode, true);
  key(stroke.keycode, down);
  if (!down && shift) key(shift->keycode, false);
  const SparePlace place{stroke.keycode, stroke.shift ? 1 : 0};
  if (down) ring_.pressed(place, monotonicSeconds());
  else ring_.released(place);
}

void XEvents::key(uint8_t keycode, bool down) { XTestFakeKeyEvent(display_, keycode, down, CurrentTime); }

bool XEvents::bringToFront(int32_t pid) {
  {
    std::lock_guard lock(mutex_);
    if (auto active = activeWindow(*x_); active && windowPid(*x_, *active) == pid) return true;
  }
  return activatePid_ && activatePid_(pid);  // waits for the window manager: without the lock
}

void XEvents::emptySpareKeys() {
  // Read before the reset, which forgets them. With nothing mapped the keymap is left alone,
  // sparing every client a reload.
  const std::vector<uint8_t> mapped = ring_.mappedKeycodes();
  ringFresh_ = false;
  ring_.reset({});
  if (mapped.empty()) return;
  keyboard_->clear(mapped);
  // Emptying is a keymap change too, so the next mapping keeps its distance from it.
  lastChange_ = monotonicSeconds();
}

void XEvents::restoreWhenQuiet() {
  Lock lock(mutex_);
  while (!stopping_) {
    // Without a deadline there is nothing to time, and during a pending change the plan must stay
    // valid; startTyping and mapMissing wake the thread.
    if (!restoreAt_ || changeAhead_) {
      restoreWake_.wait(lock);
      continue;
    }
    const double now = monotonicSeconds();
    if (now < *restoreAt_) {
      // Every wake tests the deadline anew, since typing may have moved it: a key at 5.0 sets 6.0,
      // another at 5.4 makes it 6.4.
      restoreWake_.wait_for(lock, std::chrono::duration<double>(*restoreAt_ - now));
      continue;
    }
    restoreAt_.reset();
    // A held place keeps its symbol until released. The key up event passes through startTyping,
    // which sets a new deadline, so the emptying is only put off.
    if (!ring_.anyHeld()) emptySpareKeys();
  }
}

}  // namespace handrel::linux_desktop
