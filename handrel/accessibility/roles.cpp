#include "accessibility/roles.h"

#include "accessibility/attributes.h"

namespace handrel {

namespace role = ax::role;

std::set<std::string> makeKeepRoles() {
  return {role::Button,      role::MenuItem,    role::MenuBarItem,        role::TextArea,      role::TextField,
          role::StaticText,  role::CheckBox,    role::RadioButton,        role::PopUpButton,   role::ComboBox,
          role::Cell,        role::Link,        role::Tab,                role::Slider,        role::MenuButton,
          role::DisclosureTriangle, role::Incrementor, role::SearchField, role::Heading,       role::Window,
          role::Sheet,       role::Row,         role::Image,              role::ColorWell,     role::ValueIndicator,
          role::SegmentedControl, role::LayoutItem};
}

std::set<std::string> makeTextRoles() {
  return {role::TextArea, role::TextField, role::StaticText, role::ComboBox, role::SearchField, role::Cell};
}

bool isAlwaysKeptRole(const std::string& name) {
  return name == role::Button || name == role::TextArea || name == role::TextField || name == role::Cell ||
         name == role::CheckBox || name == role::Window;
}

}  // namespace handrel
