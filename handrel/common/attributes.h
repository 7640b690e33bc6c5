#pragma once
// The attribute layer: the one place where accessibility attribute values are
// converted into plain values. Every function is total: it never throws and
// never reports an error; a failed, missing or oddly typed attribute becomes
// absent, "", the empty list or false, and the caller decides what that
// means. Elements are borrowed: no function keeps the caller's reference.
//
// Costs: each function makes one request to the target application, except
// `frame` (two), `children` (up to three) and `valueSlice` (up to two).

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "platform/accessibility.h"
#include "platform/ax_vocabulary.h"
#include "platform/json.h"
#include "values/geometry.h"

namespace handrel::ax {

using platform::Accessibility;
using platform::AttrValue;
using platform::ElementList;
using platform::ElementRef;
using platform::StringList;

// The vocabulary, as ax::attribute::Title, ax::role::Button and so on.
namespace attribute = platform::ax::attribute;
namespace role = platform::ax::role;
namespace subrole = platform::ax::subrole;
namespace action = platform::ax::action;

// Messaging timeouts, in seconds, set on the element named before the calls
// they guard.
inline constexpr float kObservationTimeout = 1.0f;  // the observed application element
inline constexpr float kSearchTimeout = 1.0f;       // the search root
inline constexpr float kPerformTimeout = 1.5f;      // an element acted on by `perform`
inline constexpr float kSetValueTimeout = 3.0f;     // an element whose value is written

// The raw value of an attribute; absent when the read fails.
std::optional<AttrValue> attr(Accessibility& ax, const ElementRef& element, const std::string& name);

// An attribute as text: a string as is, a number in its decimal form (a
// boolean as "1" or "0", a real as its shortest form, e.g. "0.5"), an
// attributed string's plain text; "" for a failed read or any other kind.
std::string str(Accessibility& ax, const ElementRef& element, const std::string& name);

// An attribute that holds a number, as a boolean (non-zero is true); absent
// when the read fails or the value is not a number.
std::optional<bool> boolAttr(Accessibility& ax, const ElementRef& element, const std::string& name);

// (AXPosition, AXSize) as a rectangle; absent when either read fails or
// either value is not a geometry value. A geometry value of the wrong kind
// (a size where a point belongs) leaves that component at zero.
std::optional<Rect> frame(Accessibility& ax, const ElementRef& element);

// A range attribute (e.g. "AXVisibleCharacterRange"); absent when the read
// fails or the value is not a range.
std::optional<Range> range(Accessibility& ax, const ElementRef& element, const std::string& name);

// The list a tree walk descends into: the visible rows of tables, outlines,
// lists and browsers (even when empty); else a non-empty "AXVisibleChildren";
// else "AXChildren"; else the empty list.
ElementList children(Accessibility& ax, const ElementRef& element, const std::string& role);

// The element's "AXValue" as a reply fragment: {"value": ""} when empty;
// else "value", "value_len" and "value_start" (UTF-16 units), the value cut
// to `maximum` units with "truncated": true when longer. The window of a
// text role starts a sixth of a window before its first visible character.
Json valueSlice(Accessibility& ax, const ElementRef& element, const std::string& role, int64_t maximum,
                const std::set<std::string>& textRoles);

// Whether a check box, radio button (value exactly 1) or marked menu item is
// checked; absent for other roles, unreadable values and unmarked menu items.
std::optional<bool> checkedState(Accessibility& ax, const ElementRef& element, const std::string& role);

// Performs an action with a 1.5-second messaging timeout. True on success,
// and also when the application answers "cannot complete".
bool perform(Accessibility& ax, const ElementRef& element, const std::string& action);

// The element's action names; empty when they cannot be read.
StringList actions(Accessibility& ax, const ElementRef& element);

// --- Element-valued attributes ---

// An attribute that holds one element; nullptr when the read fails, gives
// nothing, or gives something else.
ElementRef elementAttr(Accessibility& ax, const ElementRef& element, const std::string& name);
// An attribute that holds a list of elements; absent when the read fails or
// the value is not such a list.
std::optional<ElementList> elementListAttr(Accessibility& ax, const ElementRef& element, const std::string& name);

// The process that owns an element; 0 when it cannot be read.
int32_t ownerPid(Accessibility& ax, const ElementRef& element);

// Whether a list holds an element equal to this one.
bool containsEqual(Accessibility& ax, const ElementList& list, const ElementRef& element);

// The read hint of one request's walk: begun on construction, ended when the
// scope closes, on every way out.
class ReadScope {
 public:
  ReadScope(Accessibility& ax, const ElementRef& root, platform::ReadPattern pattern) : ax_(ax) {
    ax_.beginRead(root, pattern);
  }
  ~ReadScope() { ax_.endRead(); }
  ReadScope(const ReadScope&) = delete;
  ReadScope& operator=(const ReadScope&) = delete;

 private:
  Accessibility& ax_;
};

}  // namespace handrel::ax
