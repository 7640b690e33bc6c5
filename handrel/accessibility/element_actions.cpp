/*
 * Reads or operates one element that the caller names by number. Each operation first resolves the
 * number to an element, from the observation list for reading and pressing and from the search
 * list for named actions and writing. All but text reading then compare the element's process with
 * the caller's pid before going further. Writing and check or uncheck read the element again
 * afterwards and report what they find, not what the call returned.
 */
#include "accessibility/element_actions.h"

#include <algorithm>

#include "accessibility/numbering.h"
#include "common/attributes.h"
#include "text/utf16.h"
#include "wire/errors.h"

namespace handrel {
namespace {

using platform::AxError;

bool offers(const platform::StringList& actions, const char* action) {
  return std::find(actions.begin(), actions.end(), action) != actions.end();
}

// "AXPress", else "AXPick", else selecting the element when that is allowed.
bool pressOrSelect(platform::Accessibility& ax, const platform::ElementRef& element,
                   const platform::StringList& actions) {
  // Only the first offered action is tried: when AXPress is offered but fails, the result is
  // false, with no second try through AXPick or selection.
  if (offers(actions, ax::action::Press)) return ax::perform(ax, element, ax::action::Press);
  if (offers(actions, ax::action::Pick)) return ax::perform(ax, element, ax::action::Pick);
  auto settable = ax.isAttributeSettable(element, ax::attribute::Selected);
  if (!settable.ok() || !settable.value) return false;
  return ax.setAttribute(element, ax::attribute::Selected, platform::Number{1, true}) == AxError::Success;
}

// Presses until the element reads as `wanted`, at most three times.
bool pressToState(platform::Accessibility& ax, const platform::ElementRef& element,
                  const platform::StringList& actions, bool wanted) {
  std::string role = ax::str(ax, element, ax::attribute::Role);
  // Comes before any look at the state, so an element without AXPress gives false even if it
  // already reads as wanted.
  if (!offers(actions, ax::action::Press)) return false;
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Reading before each press keeps a box that is already right from being toggled away. A state
    // that cannot be read equals neither true nor false, so it counts as not reached.
    if (ax::checkedState(ax, element, role) == wanted) return true;
    ax::perform(ax, element, ax::action::Press);
  }
  // The loop reads only before pressing, so the effect of the third press is seen here.
  return ax::checkedState(ax, element, role) == wanted;
}

}  // namespace

Json readText(Context& context, int64_t index, int64_t start, int64_t length) {
  auto element = snapshotElement(context.state, index);
  std::string s = ax::str(context.platform.accessibility, element, ax::attribute::Value);
  int64_t len = text::utf16Length(s);
  int64_t st = std::clamp<int64_t>(start, 0, len);
  // Counted in UTF-16 units. For a value of 10 units, start 8 and length 5 give the last 2; start
  // 20 is clamped to 10 and gives empty text, with 10 reported as "start".
  int64_t n = std::min(len - st, length);
  if (n < 1) n = 0;
  return Json{{"text", text::utf16Slice(s, st, n)}, {"start", st}, {"value_len", len}};
}

Json press(Context& context, int64_t index, int32_t pid) {
  auto& ax = context.platform.accessibility;
  auto element = snapshotElement(context.state, index);
  requireOwner(ax, element, pid);
  platform::StringList actions = ax::actions(ax, element);
  // An element that does not offer AXPress is left untouched; the returned action list then shows
  // the caller what it does offer.
  bool ok = offers(actions, ax::action::Press) && ax.performAction(element, ax::action::Press) == AxError::Success;
  return Json{{"ok", ok}, {"actions", actions}};
}

Json actElement(Context& context, int64_t h, int32_t pid, const std::string& action) {
  auto& ax = context.platform.accessibility;
  auto element = foundElement(context.state, h);
  requireOwner(ax, element, pid);
  // Unknown names are refused before the element is touched, so the last branch below can only
  // mean "check" or "uncheck".
  if (action != "press" && action != "check" && action != "uncheck" && action != "focus")
    throw errors::unknownAction(action);
  platform::StringList actions = ax::actions(ax, element);
  bool ok = false;
  if (action == "press") {
    ok = pressOrSelect(ax, element, actions);
  } else if (action == "focus") {
    ok = ax.setAttribute(element, ax::attribute::Focused, platform::Number{1, true}) == AxError::Success;
  } else {
    ok = pressToState(ax, element, actions, action == "check");
  }
  return Json{{"ok", ok}};
}

Json setElementValue(Context& context, int64_t h, int32_t pid, const std::string& text) {
  auto& ax = context.platform.accessibility;
  auto element = foundElement(context.state, h);
  requireOwner(ax, element, pid);
  // Must precede the write and the read-back, since the replies below carry the element's value.
  if (ax::str(ax, element, ax::attribute::Subrole) == ax::subrole::SecureTextField) throw errors::secureField();
  const Json unsupported = {{"ok", false}, {"unsupported", true}};
  auto settable = ax.isAttributeSettable(element, ax::attribute::Value);
  if (!settable.ok() || !settable.value) return unsupported;
  ax.setMessagingTimeout(element, ax::kSetValueTimeout);
  if (ax.setAttribute(element, ax::attribute::Value, text) != AxError::Success) return unsupported;
  std::string value = ax::str(ax, element, ax::attribute::Value);
  // A successful write is not taken as proof. If the application turns "5" into "5.00", the reply
  // is "ok" false with "value" "5.00", although the element has changed.
  if (value == text) return Json{{"ok", true}, {"value", value}};
  Json reply = unsupported;
  reply["value"] = value;
  return reply;
}

}  // namespace handrel
