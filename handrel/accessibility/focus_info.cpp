/*
 * Collects what has the focus in one application by following accessibility attributes from the
 * application element. The focused element and the focused window are looked up separately, so
 * either may be missing and its keys are then left out of the reply. Sheets are sought both ways,
 * upward from the element and among the window's children, and the two results are joined in
 * "has_sheet".
 */
#include "accessibility/focus_info.h"

#include "accessibility/roles.h"
#include "common/attributes.h"
#include "text/utf16.h"

namespace handrel {
namespace {

using platform::ElementList;
using platform::ElementRef;

// Bounds the climb, so a parent chain that is very long or loops still ends.
constexpr int kSheetClimbLimit = 40;

// Whether the element or one of its first ancestors (40 elements in all) is a sheet.
bool insideSheet(platform::Accessibility& ax, ElementRef current) {
  for (int looked = 0; current && looked < kSheetClimbLimit; ++looked) {
    if (ax::str(ax, current, ax::attribute::Role) == ax::role::Sheet) return true;
    current = ax::elementAttr(ax, current, ax::attribute::Parent);
  }
  return false;
}

}  // namespace

Json focusInfo(Context& context, int32_t pid) {
  auto& ax = context.platform.accessibility;
  ElementRef app;
  if (pid > 0) {
    app = ax.applicationElement(pid);
  } else {
    app = ax::elementAttr(ax, ax.systemWideElement(), ax::attribute::FocusedApplication);
    if (!app) return Json::object();
  }
  Json reply = {{"pid", ax::ownerPid(ax, app)}};

  bool hasSheet = false;
  if (ElementRef focused = ax::elementAttr(ax, app, ax::attribute::FocusedUIElement)) {
    std::string role = ax::str(ax, focused, ax::attribute::Role);
    reply["element_pid"] = ax::ownerPid(ax, focused);
    reply["role"] = role;
    reply["title"] = ax::str(ax, focused, ax::attribute::Title);
    reply["value_len"] = text::utf16Length(ax::str(ax, focused, ax::attribute::Value));
    reply["editable"] = textRoles().count(role) > 0;
    reply["secure"] = ax::str(ax, focused, ax::attribute::Subrole) == ax::subrole::SecureTextField;
    hasSheet = insideSheet(ax, focused);
    // Set already here because the reply may be returned below without a window; in that case the
    // key appears only when it is true.
    if (hasSheet) reply["has_sheet"] = true;
  }

  ElementRef window = ax::elementAttr(ax, app, ax::attribute::FocusedWindow);
  if (!window) return reply;
  reply["window"] = ax::str(ax, window, ax::attribute::Title);
  if (auto number = ax.windowNumber(window); number.ok()) reply["window_id"] = number.value;
  reply["document"] = ax::str(ax, window, ax::attribute::Document);

  // The window goes first and its sheets after it, and the list is then read backwards: a window W
  // with sheets A and B gives the default buttons of B, A, W. An element without a default button
  // adds no entry.
  ElementList withSheets = {window};
  for (const auto& child : ax::elementListAttr(ax, window, ax::attribute::Children).value_or(ElementList{}))
    if (ax::str(ax, child, ax::attribute::Role) == ax::role::Sheet) withSheets.push_back(child);
  Json defaults = Json::array();
  for (auto it = withSheets.rbegin(); it != withSheets.rend(); ++it)
    if (ElementRef button = ax::elementAttr(ax, *it, ax::attribute::DefaultButton))
      defaults.push_back(ax::str(ax, button, ax::attribute::Title));
  reply["default_buttons"] = std::move(defaults);
  // More than one entry means that a direct child was a sheet; `hasSheet` adds one met only by
  // climbing from the focused element.
  reply["has_sheet"] = hasSheet || withSheets.size() > 1;
  return reply;
}

}  // namespace handrel
