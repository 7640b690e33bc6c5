#include "accessibility/roles.h"

namespace handrel {

std::set<std::string> makeKeepRoles() {
  return {"AXButton",      "AXMenuItem",     "AXMenuBarItem",      "AXTextArea",   "AXTextField",
          "AXStaticText",  "AXCheckBox",     "AXRadioButton",      "AXPopUpButton", "AXComboBox",
          "AXCell",        "AXLink",         "AXTab",              "AXSlider",     "AXMenuButton",
          "AXDisclosureTriangle", "AXIncrementor", "AXSearchField", "AXHeading",   "AXWindow",
          "AXSheet",       "AXRow",          "AXImage",            "AXColorWell",  "AXValueIndicator",
          "AXSegmentedControl", "AXLayoutItem"};
}

std::set<std::string> makeTextRoles() {
  return {"AXTextArea", "AXTextField", "AXStaticText", "AXComboBox", "AXSearchField", "AXCell"};
}

bool isAlwaysKeptRole(const std::string& role) {
  return role == "AXButton" || role == "AXTextArea" || role == "AXTextField" || role == "AXCell" ||
         role == "AXCheckBox" || role == "AXWindow";
}

}  // namespace handrel
