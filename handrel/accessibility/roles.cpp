/*
 * Decides which roles the tree walk records, which ones valueSlice is told to treat as text, and
 * which are kept without text. The sets are built on first use and live until the process ends, so
 * the returned references stay valid.
 */
#include "accessibility/roles.h"

#include "common/attributes.h"

namespace handrel {

namespace role = ax::role;

const std::set<std::string>& keepRoles() {
  static const std::set<std::string> roles = {role::Button,      role::MenuItem,    role::MenuBarItem,        role::TextArea,      role::TextField,
          role::StaticText,  role::CheckBox,    role::RadioButton,        role::PopUpButton,   role::ComboBox,
          role::Cell,        role::Link,        role::Tab,                role::Slider,        role::MenuButton,
          role::DisclosureTriangle, role::Incrementor, role::SearchField, role::Heading,       role::Window,
          role::Sheet,       role::Row,         role::Image,              role::ColorWell,     role::ValueIndicator,
          role::SegmentedControl, role::LayoutItem};
  return roles;
}

const std::set<std::string>& textRoles() {
  static const std::set<std::string> roles = {role::TextArea,   role::TextField,   role::StaticText,
                                              role::ComboBox,   role::SearchField, role::Cell};
  return roles;
}

// The walk tests keepRoles first, so a role added here has no effect unless it is listed there
// too. An untitled button is therefore recorded, while an image with no text is dropped.
bool isAlwaysKeptRole(const std::string& name) {
  return name == role::Button || name == role::TextArea || name == role::TextField || name == role::Cell ||
         name == role::CheckBox || name == role::Window;
}

}  // namespace handrel
