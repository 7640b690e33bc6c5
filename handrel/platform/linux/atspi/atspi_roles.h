#pragma once
// AT-SPI's roles, states and action names in the accessibility service's
// vocabulary. One table maps every AT-SPI role to a role and subrole; a few
// rows depend on the object's states or its parent (see mapRole).

#include <cstdint>
#include <string>
#include <vector>

namespace handrel::linux_desktop {

// AT-SPI role numbers used by the mapping's special cases.
namespace role {
constexpr uint32_t kAlert = 2, kCheckBox = 7, kCheckMenuItem = 8, kComboBox = 11, kDialog = 16, kFrame = 23,
                   kMenu = 33, kMenuBar = 34, kMenuItem = 35, kPasswordText = 40, kPopupMenu = 41, kRadioButton = 44,
                   kRadioMenuItem = 45,
                   kTearoffMenuItem = 59, kText = 61, kToggleButton = 62, kWindow = 69, kApplication = 75,
                   kEntry = 79;
}

// AT-SPI state numbers (bit k of the 64-bit state set).
namespace state {
constexpr uint32_t kActive = 1, kChecked = 4, kEditable = 7, kEnabled = 8, kExpanded = 10, kFocusable = 11,
                   kFocused = 12, kIconified = 15, kMultiLine = 17, kSelectable = 22, kSelected = 23, kSensitive = 24,
                   kShowing = 25, kVisible = 30, kManagesDescendants = 31, kIndeterminate = 32, kIsDefault = 39,
                   kCheckable = 41, kReadOnly = 43;
}

// The two 32-bit words of an AT-SPI state set.
struct StateSet {
  uint64_t bits = 0;
  bool has(uint32_t state) const { return state < 64 && ((bits >> state) & 1) != 0; }
};

// Whether an object is on screen: a hidden one (an unmapped widget, a
// background tab's page, a page's object scrolled out of view) has no frame.
inline bool isShown(StateSet states) { return states.has(state::kShowing); }

// The role of objects the table does not name, and the subrole of dialogs
// and alerts (not standard windows, so an observation walks them beside the
// application's main window).
inline constexpr const char* kUnknownRole = "AXUnknown";
inline constexpr const char* kDialog = "AXDialog";

// One row of the role table. The conditional rows name the condition.
struct RoleRow {
  uint32_t atspiRole;
  const char* atspiName;  // AT-SPI's name of the role, for documentation and tests
  const char* role;
  const char* subrole;  // "" when the role has none
  // "" for an unconditional row; else "multi-line", "under menu bar",
  // "under menu" or "editable".
  const char* condition;
};

// Every row of the table, in AT-SPI role order (conditional rows after the
// plain row of their role).
const std::vector<RoleRow>& roleTable();

struct MappedRole {
  std::string role;
  std::string subrole;
};

// The role and subrole of an object: text and entry objects are "AXTextArea"
// when multi-line; menu items, and menus (GTK's items that open a submenu),
// right under a menu bar are "AXMenuBarItem", and menus inside a menu are
// "AXMenuItem"; an editable combo box is "AXComboBox" (otherwise
// "AXPopUpButton"); unknown roles are "AXUnknown".
MappedRole mapRole(uint32_t atspiRole, StateSet states, uint32_t parentRole);

// Whether mapRole needs the parent's role for this role.
bool dependsOnParent(uint32_t atspiRole);
// Whether mapRole needs the object's states for this role.
bool dependsOnStates(uint32_t atspiRole);

// Whether objects of this role are windows: the top-level objects listed as
// an application's windows, raised and moved through the window manager.
bool isWindowRole(uint32_t atspiRole);

// Whether the role is a check box, radio button or toggle, whose value is
// its checked state.
bool isCheckableRole(uint32_t atspiRole);

// Action names: the toolkits' non-localized names of a press ("click",
// "toggle", "activate", "press", "jump", "check", "uncheck", "select",
// "open", "expand", "collapse", in that preference, in any case) become
// "AXPress", their names of a context menu "AXShowMenu"; other names keep
// the toolkit's spelling.
// translateActions gives the service's names of an object's action list, one
// per AT-SPI action except that only the preferred press is "AXPress";
// atspiActionIndex finds the AT-SPI action of a service name (-1 when none).
std::vector<std::string> translateActions(const std::vector<std::string>& atspiNames);
int atspiActionIndex(const std::vector<std::string>& atspiNames, const std::string& name);

}  // namespace handrel::linux_desktop
