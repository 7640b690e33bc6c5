/*
 * Reads accessibility attributes and narrows their variant values to plain types. Typed readers go
 * through attr, which turns a null element or a failed read into an absent value, and then test
 * which kind the variant holds; children, valueSlice and checkedState build on those readers.
 * perform, actions and ownerPid call the platform directly and check for null themselves. Nothing
 * is cached, so two reads in one function may see the application in different states.
 */
#include "common/attributes.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "text/utf16.h"

namespace handrel::ax {
namespace {

using platform::AttributedString;
using platform::AxError;
using platform::Number;

// A number in the decimal form the platform gives it.
std::string numberText(const Number& n) {
  if (n.isBoolean) return n.value != 0 ? "1" : "0";
  char buffer[64];
  // Without a format or precision, to_chars gives the shortest text that reads back to the same
  // value, whatever the locale: 3.0 becomes "3".
  auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, n.value);
  if (ec != std::errc()) return "";
  return std::string(buffer, end);
}

bool isTableRole(const std::string& role) {
  return role == ax::role::Table || role == ax::role::Outline || role == ax::role::List || role == ax::role::Browser;
}

}  // namespace

std::optional<AttrValue> attr(Accessibility& ax, const ElementRef& element, const std::string& name) {
  if (!element) return std::nullopt;
  auto result = ax.copyAttribute(element, name);
  if (!result.ok()) return std::nullopt;
  return std::move(result.value);
}

std::string str(Accessibility& ax, const ElementRef& element, const std::string& name) {
  auto value = attr(ax, element, name);
  if (!value) return "";
  if (auto* s = std::get_if<std::string>(&*value)) return std::move(*s);
  if (auto* n = std::get_if<Number>(&*value)) return numberText(*n);
  if (auto* a = std::get_if<AttributedString>(&*value)) return std::move(a->text);
  return "";
}

std::optional<bool> boolAttr(Accessibility& ax, const ElementRef& element, const std::string& name) {
  auto value = attr(ax, element, name);
  if (!value) return std::nullopt;
  if (auto* n = std::get_if<Number>(&*value)) return n->value != 0;
  return std::nullopt;
}

std::optional<Rect> frame(Accessibility& ax, const ElementRef& element) {
  auto position = attr(ax, element, ax::attribute::Position);
  if (!position) return std::nullopt;
  // Requested only once the position has been read, so a failure there costs one request instead
  // of two.
  auto size = attr(ax, element, ax::attribute::Size);
  if (!size) return std::nullopt;
  auto isGeometry = [](const AttrValue& v) {
    return std::holds_alternative<Point>(v) || std::holds_alternative<Size>(v) || std::holds_alternative<Range>(v);
  };
  // A value that is no geometry at all counts as a missing attribute.
  if (!isGeometry(*position) || !isGeometry(*size)) return std::nullopt;
  Point p = std::holds_alternative<Point>(*position) ? std::get<Point>(*position) : Point{};
  Size s = std::holds_alternative<Size>(*size) ? std::get<Size>(*size) : Size{};
  return Rect{p.x, p.y, s.width, s.height};
}

std::optional<Range> range(Accessibility& ax, const ElementRef& element, const std::string& name) {
  auto value = attr(ax, element, name);
  if (!value) return std::nullopt;
  if (auto* r = std::get_if<Range>(&*value)) return *r;
  return std::nullopt;
}

ElementList children(Accessibility& ax, const ElementRef& element, const std::string& role) {
  if (isTableRole(role))
    if (auto rows = elementListAttr(ax, element, ax::attribute::VisibleRows)) return std::move(*rows);
  // An empty visible list falls through to the full child list, unlike the rows above, where empty
  // is a final answer.
  if (auto visible = elementListAttr(ax, element, ax::attribute::VisibleChildren); visible && !visible->empty())
    return std::move(*visible);
  if (auto all = elementListAttr(ax, element, ax::attribute::Children)) return std::move(*all);
  return {};
}

Json valueSlice(Accessibility& ax, const ElementRef& element, const std::string& role, int64_t maximum,
                const std::set<std::string>& textRoles) {
  std::string s = str(ax, element, ax::attribute::Value);
  // Lengths and offsets here count UTF-16 units, not the bytes of s, so they must not be used to
  // index it directly.
  int64_t len = text::utf16Length(s);
  if (len == 0) return Json{{"value", ""}};
  if (len <= maximum) return Json{{"value", std::move(s)}, {"value_len", len}, {"value_start", 0}};
  int64_t start = 0;
  if (textRoles.count(role)) {
    if (auto visible = range(ax, element, ax::attribute::VisibleCharacterRange)) {
      // With maximum 600, length 2000 and first visible unit 1900, start is 1900 - 100 = 1800,
      // then lowered to 1400 so that a full window remains; a first visible unit of 50 gives -50,
      // raised to 0.
      start = visible->location - maximum / 6;
      start = std::min(start, len - maximum);
      start = std::max<int64_t>(start, 0);
    }
  }
  // value_len stays the full length, so the caller can tell how much lies outside the window.
  return Json{{"value", text::utf16Slice(s, start, maximum)},
              {"value_len", len},
              {"value_start", start},
              {"truncated", true}};
}

std::optional<bool> checkedState(Accessibility& ax, const ElementRef& element, const std::string& role) {
  if (role == ax::role::MenuItem) {
    if (str(ax, element, ax::attribute::MenuItemMarkChar).empty()) return std::nullopt;
    return true;
  }
  // Other roles leave before the value is read, so they cost no request.
  if (role != ax::role::CheckBox && role != ax::role::RadioButton) return std::nullopt;
  auto value = attr(ax, element, ax::attribute::Value);
  if (!value) return std::nullopt;
  auto* n = std::get_if<Number>(&*value);
  if (!n) return std::nullopt;
  // The fraction is dropped before comparing: 1.9 counts as checked, while 0.5 and 2 give false.
  return std::trunc(n->value) == 1;
}

bool perform(Accessibility& ax, const ElementRef& element, const std::string& action) {
  if (!element) return false;
  // Must precede the action, whose wait it bounds; it is not restored afterwards.
  ax.setMessagingTimeout(element, kPerformTimeout);
  AxError error = ax.performAction(element, action);
  // CannotComplete also covers a reply that did not come in time, when the action may still have
  // taken effect, so true does not prove that it did.
  return error == AxError::Success || error == AxError::CannotComplete;
}

StringList actions(Accessibility& ax, const ElementRef& element) {
  if (!element) return {};
  auto result = ax.actionNames(element);
  if (!result.ok()) return {};
  return std::move(result.value);
}

ElementRef elementAttr(Accessibility& ax, const ElementRef& element, const std::string& name) {
  auto value = attr(ax, element, name);
  if (!value) return nullptr;
  if (auto* e = std::get_if<ElementRef>(&*value)) return std::move(*e);
  return nullptr;
}

std::optional<ElementList> elementListAttr(Accessibility& ax, const ElementRef& element, const std::string& name) {
  auto value = attr(ax, element, name);
  if (!value) return std::nullopt;
  if (auto* list = std::get_if<ElementList>(&*value)) return std::move(*list);
  return std::nullopt;
}

int32_t ownerPid(Accessibility& ax, const ElementRef& element) {
  if (!element) return 0;
  auto result = ax.pid(element);
  return result.ok() ? result.value : 0;
}

bool containsEqual(Accessibility& ax, const ElementList& list, const ElementRef& element) {
  // Compared through the platform, because two references obtained separately can name the same
  // element without being the same pointer.
  return std::any_of(list.begin(), list.end(), [&](const ElementRef& e) { return ax.equal(e, element); });
}

}  // namespace handrel::ax
