#include "platform/linux/gnome/input/gnome_events.h"

#include <linux/input-event-codes.h>
#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "platform/linux/gnome/input/paste_key.h"
#include "platform/linux/gnome/input/steady_seconds.h"
#include "platform/linux/input/key_symbols.h"
#include "platform/linux/input/pointer_actions.h"
#include "text/utf16.h"

namespace handrel::linux_desktop {
namespace {

namespace type = platform::event_type;

constexpr double kKeymapWait = 1.0;          // seconds a new session waits for the seat's keymap
constexpr double kDeviceSettle = 0.05;       // then for the applications to take the new devices
constexpr double kPressAfterMove = 0.03;     // seconds between a move and a press there
constexpr double kPointerCatchUp = 0.5;      // seconds the compositor's pointer may lag behind a move
constexpr double kPointerPoll = 0.01;
constexpr double kIdleReuse = 0.02;          // seconds an idle reading serves the types asked after it
constexpr double kPasteWait = 2.0;           // seconds an application has to take a paste
constexpr double kPasteSettle = 0.04;        // then to insert it before the next key
constexpr double kReadGrace = 0.3;           // seconds it may take to read it before the clipboard changes
constexpr double kQuietBeforeRestore = 1.0;  // seconds without input before the clipboard is given back
constexpr double kClipboardReadSeconds = 1.0;  // per type of the user's clipboard
constexpr size_t kClipboardTypes = 32;
constexpr size_t kClipboardBytes = size_t{64} << 20;

// The types a pasted text is offered as, and the hint that asks clipboard
// managers not to keep it in their history (the typed text may be a
// password).
const char* const kTextTypes[] = {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain"};
constexpr const char* kSecretHintType = "x-kde-passwordManagerHint";
// Names X11 owners list among their types that are not content.
const char* const kNotContent[] = {"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS", "DELETE", "INCR"};

void pause(double seconds) {
  if (seconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

std::string utf8Of(std::u32string_view codePoints) {
  std::string out;
  for (char32_t c : codePoints) text::appendCodePoint(out, c);
  return out;
}

uint32_t evdevButton(unsigned xButton) {
  switch (xButton) {
    case 2: return BTN_MIDDLE;
    case 3: return BTN_RIGHT;
    default: return BTN_LEFT;
  }
}

}  // namespace

GnomeEvents::GnomeEvents(GnomeInputHooks hooks)
    : hooks_(std::move(hooks)), usLayout_(KeyboardLayout::fromLayoutNames("us")) {
  restorer_ = std::thread([this] { restoreWhenQuiet(); });
}

GnomeEvents::~GnomeEvents() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  restoreWake_.notify_all();
  restorer_.join();
  std::lock_guard lock(mutex_);
  giveClipboardBack();
  if (heldKey_) pressStroke(*heldKey_, false);
  holdModifiers(0);
  for (uint32_t code : std::set<uint32_t>(keysDown_)) key(code, false);
  for (uint32_t code : buttonsDown_) session_.button(static_cast<int32_t>(code), false);
}

std::optional<platform::EventSource> GnomeEvents::createSource(platform::EventSourceState) {
  std::lock_guard lock(mutex_);
  return platform::EventSource{nextSource_++};
}

void GnomeEvents::prepareText(const std::u16string& text) {
  std::lock_guard lock(mutex_);
  // The keymap, which a new session's keyboard brings, decides the pieces.
  if (readySession()) capsLock_ = session_.capsLock().value_or(false);
  refreshLayout();
  runs_.announce(text, [this](char32_t c) { return hasTextKey(c); });
}

void GnomeEvents::post(const platform::Event& event, platform::EventTap) {
  std::lock_guard lock(mutex_);
  if (readySession()) postReady(event);
}

void GnomeEvents::postToPid(const platform::Event& event, int32_t pid) {
  auto front = hooks_.frontPid ? hooks_.frontPid() : std::nullopt;
  if (front != pid) {
    if (!hooks_.activatePid || !hooks_.activatePid(pid)) return;
  }
  post(event, platform::EventTap::Session);
}

std::optional<Point> GnomeEvents::cursorLocation() {
  std::optional<Point> posted;
  double movedAt = 0;
  {
    std::lock_guard lock(mutex_);
    posted = pointer_;
    movedAt = movedAt_;
  }
  if (!hooks_.pointerPosition) return posted;
  // The compositor's answer is in whole pixels: the point posted last, while
  // the pointer is on its pixel, is the finer one. A move just posted may
  // not have reached the compositor's pointer yet (on a busy machine).
  const auto onPosted = [&](const Point& at) {
    return std::abs(at.x - posted->x) < 1 && std::abs(at.y - posted->y) < 1;
  };
  auto at = hooks_.pointerPosition();
  while (at && posted && !onPosted(*at) && steadySeconds() < movedAt + kPointerCatchUp) {
    pause(kPointerPoll);
    at = hooks_.pointerPosition();
  }
  if (!at || (posted && onPosted(*at))) return posted;
  return at;
}

double GnomeEvents::secondsSinceLastEventType(platform::EventSourceState, int) {
  std::lock_guard lock(mutex_);
  const double now = steadySeconds();
  // The time is the same for every type: one reading serves the several
  // types asked in a row.
  if (!idleRead_ || now - idleRead_->second > kIdleReuse || (postedAt_ && *postedAt_ > idleRead_->second)) {
    const auto idle = session_.idleSeconds();
    idleRead_ = idle ? std::optional(std::pair(*idle, now)) : std::nullopt;
  }
  const auto idle = idleRead_ ? std::optional(idleRead_->first + now - idleRead_->second) : std::nullopt;
  const auto sincePost = postedAt_ ? std::optional(now - *postedAt_) : std::nullopt;
  if (idle && sincePost) return std::min(*idle, *sincePost);
  return idle.value_or(sincePost.value_or(0));
}

bool GnomeEvents::readySession() {
  switch (session_.ensure()) {
    case RemoteDesktopSession::Readiness::Running: return true;
    case RemoteDesktopSession::Readiness::Unavailable: return false;
    case RemoteDesktopSession::Readiness::Started: break;
  }
  // A new session holds nothing, and its devices come with their first
  // events, which are lost: a key without a symbol (KEY_RESERVED) and a
  // move by nothing make them.
  heldModifiers_.clear();
  keysDown_.clear();
  buttonsDown_.clear();
  heldKey_.reset();
  pointer_.reset();
  session_.key(KEY_RESERVED, true);
  session_.key(KEY_RESERVED, false);
  session_.pointerBy(0, 0);
  seat_.latest(kKeymapWait);
  pause(kDeviceSettle);
  return true;
}

void GnomeEvents::postReady(const platform::Event& event) {
  const bool text = (event.type == type::KeyDown || event.type == type::KeyUp) && !event.unicode.empty();
  // The user's clipboard is back before anything but the characters of a
  // pasted piece (a paste key, say).
  if (!text) giveClipboardBack();
  switch (event.type) {
    case type::KeyDown:
    case type::KeyUp: postKey(event); break;
    case type::ScrollWheel: postScroll(event); break;
    case type::FlagsChanged: holdModifiers(event.flags); break;
    default: postPointer(event); break;
  }
  postedAt_ = steadySeconds();
  if (clipboardOwed_) {
    restoreAt_ = *postedAt_ + kQuietBeforeRestore;
    restoreWake_.notify_all();
  }
}

void GnomeEvents::postKey(const platform::Event& event) {
  refreshLayout();
  if (!event.unicode.empty()) {
    holdModifiers(0);
    postText(event);
    return;
  }
  auto symbol = keySymbolOfKeyCode(event.keyCode);
  if (!symbol) return;
  if (event.keyDown) {
    holdModifiers(event.flags);
    heldKey_ = keyFor(*symbol);
    if (heldKey_) pressStroke(*heldKey_, true);
  } else {
    if (auto stroke = heldKey_ ? heldKey_ : keyFor(*symbol)) pressStroke(*stroke, false);
    heldKey_.reset();
    holdModifiers(0);
  }
}

void GnomeEvents::postText(const platform::Event& event) {
  if (!event.keyDown) {
    if (heldKey_) pressStroke(*heldKey_, false);
    heldKey_.reset();
    // The pasted piece's last character: its text is in, the clipboard is
    // the user's again.
    if (pasteEndsAtKeyUp_) giveClipboardBack();
    pasteEndsAtKeyUp_ = false;
    return;
  }
  const std::u32string typed = codePointsOfUtf16(event.unicode);
  const auto hasKey = [this](char32_t c) { return hasTextKey(c); };
  const TextRuns::Step step = runs_.follow(typed, hasKey);
  pasteEndsAtKeyUp_ = false;
  switch (step.kind) {
    case TextRuns::Step::Kind::Keys:
      giveClipboardBack();
      typeByKeys(step.text);
      break;
    case TextRuns::Step::Kind::Paste:
      if (paste(step.text)) {
        pasteEndsAtKeyUp_ = step.endsPaste;
      } else {
        runs_.pasteFailed();
        if (std::all_of(typed.begin(), typed.end(), hasKey)) typeByKeys(typed);
      }
      break;
    case TextRuns::Step::Kind::Pasted: pasteEndsAtKeyUp_ = step.endsPaste; break;
    case TextRuns::Step::Kind::Skip: break;
  }
}

void GnomeEvents::typeByKeys(std::u32string_view codePoints) {
  // Every character but the last is typed whole; the last one's key stays
  // down until the key up event.
  std::vector<KeyStroke> strokes;
  for (char32_t c : codePoints)
    if (auto symbol = keySymbolOfCodePoint(c))
      if (auto stroke = layout_ ? layout_->keyInEveryGroup(*symbol) : std::nullopt) strokes.push_back(*stroke);
  for (size_t i = 0; i < strokes.size(); ++i) {
    pressStroke(strokes[i], true);
    if (i + 1 < strokes.size()) pressStroke(strokes[i], false);
  }
  if (!strokes.empty()) heldKey_ = strokes.back();
}

bool GnomeEvents::hasTextKey(char32_t codePoint) const {
  auto symbol = keySymbolOfCodePoint(codePoint);
  if (!symbol || !layout_) return false;
  if (capsLock_ && KeyboardLayout::hasCase(*symbol)) return false;
  return layout_->keyInEveryGroup(*symbol).has_value();
}

void GnomeEvents::postPointer(const platform::Event& event) {
  const PointerAction action = pointerActionOf(event.type, event.button);
  if (action.kind == PointerAction::Kind::Ignore) return;
  holdModifiers(event.flags);
  // A button goes where its event says even if the pointer was moved by
  // someone else since (the move then comes again).
  moveTo(event.location, action.kind != PointerAction::Kind::Move);
  if (action.kind == PointerAction::Kind::Move) return;
  const uint32_t code = evdevButton(action.button);
  const bool down = action.kind == PointerAction::Kind::Press;
  if (down && !buttonsDown_.count(code)) {
    pause(movedAt_ + kPressAfterMove - steadySeconds());
    if (session_.button(static_cast<int32_t>(code), true)) buttonsDown_.insert(code);
  } else if (!down && buttonsDown_.erase(code)) {
    session_.button(static_cast<int32_t>(code), false);
  }
  if (!down) holdModifiers(0);
}

void GnomeEvents::moveTo(Point location, bool evenIfThere) {
  const bool there = pointer_ && pointer_->x == location.x && pointer_->y == location.y;
  if (there && !evenIfThere) return;
  if (!session_.pointerTo(location) || there) return;
  pointer_ = location;
  movedAt_ = steadySeconds();
}

void GnomeEvents::postScroll(const platform::Event& event) {
  holdModifiers(event.flags);
  for (const WheelPresses& presses : wheelPressesOf(event.scrollUnit, event.wheel1, event.wheel2)) {
    // Wheel buttons 4 up, 5 down, 6 left, 7 right; the axes count down and
    // left.
    const uint32_t axis = presses.button >= 6 ? 1 : 0;
    const int32_t step = presses.button == 4 || presses.button == 7 ? -1 : 1;
    for (int k = 0; k < presses.count; ++k) session_.wheelSteps(axis, step);
  }
  holdModifiers(0);
}

void GnomeEvents::holdModifiers(uint64_t flags) {
  const std::vector<KeySymbol> wanted = modifierSymbolsOfFlags(flags);
  for (size_t i = heldModifiers_.size(); i-- > 0;) {
    if (std::find(wanted.begin(), wanted.end(), heldModifiers_[i].first) != wanted.end()) continue;
    key(heldModifiers_[i].second, false);
    heldModifiers_.erase(heldModifiers_.begin() + static_cast<std::ptrdiff_t>(i));
  }
  for (KeySymbol symbol : wanted) {
    const bool held = std::any_of(heldModifiers_.begin(), heldModifiers_.end(),
                                  [symbol](const auto& m) { return m.first == symbol; });
    auto stroke = keyFor(symbol);
    if (held || !stroke) continue;
    key(stroke->code, true);
    heldModifiers_.emplace_back(symbol, stroke->code);
  }
}

void GnomeEvents::refreshLayout() {
  const auto keymap = seat_.latest(0);
  if (!keymap || seat_.generation() == layoutGeneration_) return;
  layoutGeneration_ = seat_.generation();
  if (auto layout = KeyboardLayout::fromKeymapText(*keymap)) layout_ = std::move(layout);
}

std::optional<KeyStroke> GnomeEvents::keyFor(KeySymbol symbol) const {
  if (layout_)
    if (auto stroke = layout_->keyOf(symbol)) return stroke;
  return usLayout_ ? usLayout_->keyOf(symbol) : std::nullopt;
}

void GnomeEvents::pressStroke(const KeyStroke& stroke, bool down) {
  // Shift for the shifted level, unless the flags hold it already.
  const bool shiftHeld = std::any_of(heldModifiers_.begin(), heldModifiers_.end(),
                                     [](const auto& m) { return m.first == XKB_KEY_Shift_L; });
  const auto shift = stroke.shift && !shiftHeld ? keyFor(XKB_KEY_Shift_L) : std::nullopt;
  if (down && shift) key(shift->code, true);
  key(stroke.code, down);
  if (!down && shift) key(shift->code, false);
}

void GnomeEvents::key(uint32_t code, bool down) {
  if (down == (keysDown_.count(code) > 0)) return;
  if (!session_.key(code, down)) return;
  if (down) keysDown_.insert(code);
  else keysDown_.erase(code);
}

bool GnomeEvents::paste(std::u32string_view text) {
  // The user's clipboard, unless it is still owed from the paste before
  // (whose reader is given its time first).
  if (!clipboardOwed_) clipboardOwed_ = savedClipboard();
  pause(pasteTakenAt_ + kReadGrace - steadySeconds());
  Content offer;
  const std::string bytes = utf8Of(text);
  for (const char* type : kTextTypes) offer[type] = bytes;
  offer[kSecretHintType] = "secret";
  const auto before = session_.offerClipboard(std::move(offer));
  if (!before) {
    giveClipboardBack();
    return false;
  }

  // The paste key, with nothing else held.
  const auto entry = hooks_.frontDesktopEntry ? hooks_.frontDesktopEntry() : std::nullopt;
  const uint64_t flags = 0x40000 | (pasteNeedsShift(entry) ? 0x20000 : 0);
  holdModifiers(flags);
  if (auto v = keyFor(XKB_KEY_v)) {
    pressStroke(*v, true);
    pressStroke(*v, false);
  }
  holdModifiers(0);
  const bool taken = session_.waitForTransfersAfter(*before, kPasteWait);
  if (!taken) {
    // Nobody reads it: the clipboard goes back at once.
    giveClipboardBack();
    return false;
  }
  pasteTakenAt_ = steadySeconds();
  pause(kPasteSettle);
  return true;
}

void GnomeEvents::giveClipboardBack() {
  restoreAt_.reset();
  if (!clipboardOwed_) return;
  // Changing the clipboard cancels a reading that is still going on.
  pause(pasteTakenAt_ + kReadGrace - steadySeconds());
  Content back = std::move(*clipboardOwed_);
  clipboardOwed_.reset();
  // An empty clipboard comes back as an empty text.
  if (back.empty()) back[kTextTypes[0]] = "";
  if (session_.offerClipboard(back)) givenBack_ = std::move(back);
}

void GnomeEvents::restoreWhenQuiet() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (!restoreAt_) {
      restoreWake_.wait(lock);
      continue;
    }
    const double now = steadySeconds();
    if (now < *restoreAt_) {
      restoreWake_.wait_for(lock, std::chrono::duration<double>(*restoreAt_ - now));
      continue;
    }
    giveClipboardBack();
  }
}

GnomeEvents::Content GnomeEvents::savedClipboard() {
  const RemoteDesktopSession::ClipboardOwner owner = session_.clipboardOwner();
  if (owner.ours && givenBack_) return *givenBack_;
  Content saved;
  size_t bytes = 0;
  for (const std::string& type : owner.types) {
    if (saved.size() >= kClipboardTypes) break;
    const bool meta = std::any_of(std::begin(kNotContent), std::end(kNotContent),
                                  [&](const char* name) { return type == name; });
    if (meta) continue;
    auto content = session_.readClipboard(type, kClipboardReadSeconds, kClipboardBytes - bytes);
    if (!content) continue;
    bytes += content->size();
    saved[type] = std::move(*content);
  }
  return saved;
}

}  // namespace handrel::linux_desktop
