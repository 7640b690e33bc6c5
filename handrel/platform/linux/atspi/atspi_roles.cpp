#include "platform/linux/atspi/atspi_roles.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "platform/ax_vocabulary.h"

namespace handrel::linux_desktop {
namespace {

namespace ax = platform::ax;

// The conditions are matched by text in conditionHolds. A new one needs a branch there too, since
// a condition it does not know counts as not met and its rows would never apply.
constexpr const char* kMultiLine = "multi-line";
constexpr const char* kUnderMenuBar = "under menu bar";
constexpr const char* kUnderMenu = "under menu";
constexpr const char* kEditable = "editable";

// AT-SPI role → role and subrole, in the core's vocabulary. Roles missing
// here (panels, fillers, tool bars, progress bars...) are "AXUnknown": the
// core has no name for them and walks through them. Dialogs and alerts carry
// the subrole "AXDialog" so that they count as non-standard windows.
const std::vector<RoleRow> kTable = {
    {1, "accelerator label", ax::role::StaticText, "", ""},
    {2, "alert", ax::role::Window, kDialog, ""},
    {7, "check box", ax::role::CheckBox, "", ""},
    {8, "check menu item", ax::role::MenuItem, "", ""},
    {8, "check menu item", ax::role::MenuBarItem, "", kUnderMenuBar},
    {10, "column header", ax::role::Button, "", ""},
    {11, "combo box", ax::role::PopUpButton, "", ""},
    {11, "combo box", ax::role::ComboBox, "", kEditable},
    {15, "dial", ax::role::Slider, "", ""},
    {16, "dialog", ax::role::Window, kDialog, ""},
    {23, "frame", ax::role::Window, ax::subrole::StandardWindow, ""},
    {26, "icon", ax::role::Image, "", ""},
    {27, "image", ax::role::Image, "", ""},
    {29, "label", ax::role::StaticText, "", ""},
    {31, "list", ax::role::List, "", ""},
    {32, "list item", ax::role::Row, "", ""},
    {33, "menu", ax::role::Menu, "", ""},
    {33, "menu", ax::role::MenuBarItem, "", kUnderMenuBar},
    {33, "menu", ax::role::MenuItem, "", kUnderMenu},
    {34, "menu bar", ax::role::MenuBar, "", ""},
    {35, "menu item", ax::role::MenuItem, "", ""},
    {35, "menu item", ax::role::MenuBarItem, "", kUnderMenuBar},
    {37, "page tab", ax::role::Tab, "", ""},
    {40, "password text", ax::role::TextField, ax::subrole::SecureTextField, ""},
    {41, "popup menu", ax::role::Menu, "", ""},
    {43, "push button", ax::role::Button, "", ""},
    {44, "radio button", ax::role::RadioButton, "", ""},
    {45, "radio menu item", ax::role::MenuItem, "", ""},
    {45, "radio menu item", ax::role::MenuBarItem, "", kUnderMenuBar},
    {47, "row header", ax::role::Cell, "", ""},
    {49, "scroll pane", ax::role::ScrollArea, "", ""},
    {51, "slider", ax::role::Slider, "", ""},
    {52, "spin button", ax::role::Incrementor, "", ""},
    {55, "table", ax::role::Table, "", ""},
    {56, "table cell", ax::role::Cell, "", ""},
    {57, "table column header", ax::role::Button, "", ""},
    {58, "table row header", ax::role::Cell, "", ""},
    {59, "tearoff menu item", ax::role::MenuItem, "", ""},
    {60, "terminal", ax::role::TextArea, "", ""},
    {61, "text", ax::role::TextField, "", ""},
    {61, "text", ax::role::TextArea, "", kMultiLine},
    {62, "toggle button", ax::role::CheckBox, "", ""},
    {65, "tree", ax::role::Outline, "", ""},
    {66, "tree table", ax::role::Outline, "", ""},
    {69, "window", ax::role::Window, "", ""},
    {73, "paragraph", ax::role::StaticText, "", ""},
    {75, "application", ax::role::Application, "", ""},
    {79, "entry", ax::role::TextField, "", ""},
    {79, "entry", ax::role::TextArea, "", kMultiLine},
    {81, "caption", ax::role::StaticText, "", ""},
    {83, "heading", ax::role::Heading, "", ""},
    {88, "link", ax::role::Link, "", ""},
    {90, "table row", ax::role::Row, "", ""},
    {91, "tree item", ax::role::Row, "", ""},
    {94, "document text", ax::role::TextArea, "", ""},
    {98, "list box", ax::role::List, "", ""},
    {116, "static", ax::role::StaticText, "", ""},
    {129, "push button menu", ax::role::MenuButton, "", ""},
};

bool conditionHolds(const char* condition, StateSet states, uint32_t parentRole) {
  std::string_view c = condition;
  if (c == kMultiLine) return states.has(state::kMultiLine);
  if (c == kUnderMenuBar) return parentRole == role::kMenuBar;
  if (c == kUnderMenu) return parentRole == role::kMenu || parentRole == role::kPopupMenu;
  if (c == kEditable) return states.has(state::kEditable);
  return false;
}

std::string lowered(std::string s) {
  // The cast to unsigned char matters: std::tolower is undefined for negative values other than
  // EOF, and bytes of non-ASCII names are negative where char is signed.
  for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

// GTK's, Qt's (any case) and the browsers' names of a press, in preference
// order; a browser's check box offers "check" or "uncheck" as its state is.
constexpr std::array<const char*, 11> kPressNames = {"click", "toggle", "activate", "press", "jump", "check",
                                                     "uncheck", "select", "open", "expand", "collapse"};
// Entries here and in kPressNames must be lower case, because they are compared with lowered
// names.
constexpr std::array<const char*, 5> kMenuNames = {"menu", "popup", "showmenu", "show menu", "showcontextmenu"};

// The index of the action that presses: the first of kPressNames offered.
int pressIndex(const std::vector<std::string>& atspiNames) {
  // Looping over the wanted names first makes preference beat position: for {"open", "Click"} the
  // answer is 1, since "click" is tried before "open".
  for (const char* wanted : kPressNames)
    for (size_t k = 0; k < atspiNames.size(); ++k)
      if (lowered(atspiNames[k]) == wanted) return static_cast<int>(k);
  return -1;
}

bool isMenuName(const std::string& name) {
  std::string l = lowered(name);
  return std::find(kMenuNames.begin(), kMenuNames.end(), l) != kMenuNames.end();
}

// The rows of one role (the table is in role order).
std::pair<std::vector<RoleRow>::const_iterator, std::vector<RoleRow>::const_iterator> rowsOf(uint32_t atspiRole) {
  auto first = std::lower_bound(kTable.begin(), kTable.end(), atspiRole,
                                [](const RoleRow& row, uint32_t r) { return row.atspiRole < r; });
  auto last = first;
  while (last != kTable.end() && last->atspiRole == atspiRole) ++last;
  return {first, last};
}

}  // namespace

const std::vector<RoleRow>& roleTable() { return kTable; }

MappedRole mapRole(uint32_t atspiRole, StateSet states, uint32_t parentRole) {
  const RoleRow* plain = nullptr;
  auto [first, last] = rowsOf(atspiRole);
  for (auto it = first; it != last; ++it) {
    const RoleRow& row = *it;
    if (*row.condition == '\0') {
      plain = &row;
    } else if (conditionHolds(row.condition, states, parentRole)) {
      return {row.role, row.subrole};
    }
  }
  if (plain) return {plain->role, plain->subrole};
  return {kUnknownRole, ""};
}

bool isWindowRole(uint32_t atspiRole) {
  return atspiRole == role::kFrame || atspiRole == role::kDialog || atspiRole == role::kAlert ||
         atspiRole == role::kWindow;
}

// Must name each role that has an "under menu bar" or "under menu" row in the table, at present 8,
// 33, 35 and 45. A role left out would tell callers that its parent does not matter.
bool dependsOnParent(uint32_t atspiRole) {
  return atspiRole == role::kMenu || atspiRole == role::kMenuItem || atspiRole == role::kCheckMenuItem ||
         atspiRole == role::kRadioMenuItem;
}

bool dependsOnStates(uint32_t atspiRole) {
  auto [first, last] = rowsOf(atspiRole);
  return std::any_of(first, last, [](const RoleRow& row) {
    std::string_view c = row.condition;
    return c == kMultiLine || c == kEditable;
  });
}

bool isCheckableRole(uint32_t atspiRole) {
  return atspiRole == role::kCheckBox || atspiRole == role::kRadioButton || atspiRole == role::kToggleButton;
}

// The result keeps the length and order of the input, so position k still names AT-SPI action k.
// {"press", "click", "menu"} becomes {"press", "AXPress", "AXShowMenu"}: "click" is preferred and
// the other press keeps its own name.
std::vector<std::string> translateActions(const std::vector<std::string>& atspiNames) {
  int press = pressIndex(atspiNames);
  std::vector<std::string> names;
  for (size_t k = 0; k < atspiNames.size(); ++k) {
    if (static_cast<int>(k) == press) names.push_back("AXPress");
    else if (isMenuName(atspiNames[k])) names.push_back("AXShowMenu");
    else names.push_back(atspiNames[k]);
  }
  return names;
}

// The inverse of translateActions. "AXPress" follows the preference order and "AXShowMenu" takes
// the first menu name; other names must match exactly, including case. With {"press", "click"},
// "AXPress" gives 1 and "press" gives 0.
int atspiActionIndex(const std::vector<std::string>& atspiNames, const std::string& name) {
  if (name == "AXPress") return pressIndex(atspiNames);
  for (size_t k = 0; k < atspiNames.size(); ++k) {
    if (name == "AXShowMenu" ? isMenuName(atspiNames[k]) : atspiNames[k] == name) return static_cast<int>(k);
  }
  return -1;
}

}  // namespace handrel::linux_desktop
