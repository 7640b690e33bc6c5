#include "platform/linux/atspi/atspi_roles.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace handrel::atspi {
namespace {

constexpr const char* kMultiLine = "multi-line";
constexpr const char* kUnderMenuBar = "under menu bar";
constexpr const char* kEditable = "editable";

// AT-SPI role → role and subrole, in the core's vocabulary. Roles missing
// here (panels, fillers, tool bars, progress bars...) are "AXUnknown": the
// core has no name for them and walks through them. Dialogs and alerts carry
// the subrole "AXDialog" so that they count as non-standard windows.
const std::vector<RoleRow> kTable = {
    {1, "accelerator label", "AXStaticText", "", ""},
    {2, "alert", "AXWindow", "AXDialog", ""},
    {7, "check box", "AXCheckBox", "", ""},
    {8, "check menu item", "AXMenuItem", "", ""},
    {8, "check menu item", "AXMenuBarItem", "", kUnderMenuBar},
    {10, "column header", "AXButton", "", ""},
    {11, "combo box", "AXPopUpButton", "", ""},
    {11, "combo box", "AXComboBox", "", kEditable},
    {15, "dial", "AXSlider", "", ""},
    {16, "dialog", "AXWindow", "AXDialog", ""},
    {23, "frame", "AXWindow", "AXStandardWindow", ""},
    {26, "icon", "AXImage", "", ""},
    {27, "image", "AXImage", "", ""},
    {29, "label", "AXStaticText", "", ""},
    {31, "list", "AXList", "", ""},
    {32, "list item", "AXRow", "", ""},
    {33, "menu", "AXMenu", "", ""},
    {34, "menu bar", "AXMenuBar", "", ""},
    {35, "menu item", "AXMenuItem", "", ""},
    {35, "menu item", "AXMenuBarItem", "", kUnderMenuBar},
    {37, "page tab", "AXTab", "", ""},
    {40, "password text", "AXTextField", "AXSecureTextField", ""},
    {41, "popup menu", "AXMenu", "", ""},
    {43, "push button", "AXButton", "", ""},
    {44, "radio button", "AXRadioButton", "", ""},
    {45, "radio menu item", "AXMenuItem", "", ""},
    {45, "radio menu item", "AXMenuBarItem", "", kUnderMenuBar},
    {47, "row header", "AXCell", "", ""},
    {49, "scroll pane", "AXScrollArea", "", ""},
    {51, "slider", "AXSlider", "", ""},
    {52, "spin button", "AXIncrementor", "", ""},
    {55, "table", "AXTable", "", ""},
    {56, "table cell", "AXCell", "", ""},
    {57, "table column header", "AXButton", "", ""},
    {58, "table row header", "AXCell", "", ""},
    {59, "tearoff menu item", "AXMenuItem", "", ""},
    {60, "terminal", "AXTextArea", "", ""},
    {61, "text", "AXTextField", "", ""},
    {61, "text", "AXTextArea", "", kMultiLine},
    {62, "toggle button", "AXCheckBox", "", ""},
    {65, "tree", "AXOutline", "", ""},
    {66, "tree table", "AXOutline", "", ""},
    {69, "window", "AXWindow", "", ""},
    {73, "paragraph", "AXStaticText", "", ""},
    {75, "application", "AXApplication", "", ""},
    {79, "entry", "AXTextField", "", ""},
    {79, "entry", "AXTextArea", "", kMultiLine},
    {81, "caption", "AXStaticText", "", ""},
    {83, "heading", "AXHeading", "", ""},
    {88, "link", "AXLink", "", ""},
    {90, "table row", "AXRow", "", ""},
    {91, "tree item", "AXRow", "", ""},
    {94, "document text", "AXTextArea", "", ""},
    {98, "list box", "AXList", "", ""},
    {116, "static", "AXStaticText", "", ""},
    {129, "push button menu", "AXMenuButton", "", ""},
};

bool conditionHolds(const char* condition, StateSet states, uint32_t parentRole) {
  std::string c = condition;
  if (c == kMultiLine) return states.has(state::kMultiLine);
  if (c == kUnderMenuBar) return parentRole == role::kMenuBar;
  if (c == kEditable) return states.has(state::kEditable);
  return false;
}

std::string lowered(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

constexpr std::array<const char*, 5> kPressNames = {"click", "toggle", "activate", "press", "jump"};
constexpr std::array<const char*, 4> kMenuNames = {"menu", "popup", "showmenu", "show menu"};

// The index of the action that presses: the first of kPressNames offered.
int pressIndex(const std::vector<std::string>& atspiNames) {
  for (const char* wanted : kPressNames)
    for (size_t k = 0; k < atspiNames.size(); ++k)
      if (lowered(atspiNames[k]) == wanted) return static_cast<int>(k);
  return -1;
}

bool isMenuName(const std::string& name) {
  std::string l = lowered(name);
  return std::find(kMenuNames.begin(), kMenuNames.end(), l) != kMenuNames.end();
}

}  // namespace

const std::vector<RoleRow>& roleTable() { return kTable; }

MappedRole mapRole(uint32_t atspiRole, StateSet states, uint32_t parentRole) {
  const RoleRow* plain = nullptr;
  for (const auto& row : kTable) {
    if (row.atspiRole != atspiRole) continue;
    if (*row.condition == '\0') {
      plain = &row;
    } else if (conditionHolds(row.condition, states, parentRole)) {
      return {row.role, row.subrole};
    }
  }
  if (plain) return {plain->role, plain->subrole};
  return {"AXUnknown", ""};
}

bool isWindowRole(uint32_t atspiRole) {
  return atspiRole == role::kFrame || atspiRole == role::kDialog || atspiRole == role::kAlert ||
         atspiRole == role::kWindow;
}

bool isCheckableRole(uint32_t atspiRole) {
  return atspiRole == role::kCheckBox || atspiRole == role::kRadioButton || atspiRole == role::kToggleButton;
}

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

int atspiActionIndex(const std::vector<std::string>& atspiNames, const std::string& name) {
  if (name == "AXPress") return pressIndex(atspiNames);
  for (size_t k = 0; k < atspiNames.size(); ++k) {
    if (name == "AXShowMenu" ? isMenuName(atspiNames[k]) : atspiNames[k] == name) return static_cast<int>(k);
  }
  return -1;
}

}  // namespace handrel::atspi
