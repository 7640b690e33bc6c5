#pragma once
// The accessibility vocabulary the core speaks: every attribute, role,
// subrole and action name it reads, writes, performs or compares. A backend
// whose own accessibility objects use other names maps them onto these (a
// table from its roles to `role::...` constants that a test can check) and
// answers reads of these attribute names; names outside this header are never
// asked for by the core.
//
// Each constant is the name itself, so it converts to std::string wherever
// the Accessibility interface takes a name.

#include <string>

namespace handrel::platform::ax {

// Attributes read or written through Accessibility::copyAttribute,
// setAttribute and isAttributeSettable.
namespace attribute {
// Identity and text of an element.
inline constexpr const char* Role = "AXRole";                        // string: one of `role`
inline constexpr const char* Subrole = "AXSubrole";                  // string: one of `subrole`, or any other
inline constexpr const char* RoleDescription = "AXRoleDescription";  // string: the role as shown to users
inline constexpr const char* Title = "AXTitle";                      // string
inline constexpr const char* Description = "AXDescription";          // string
inline constexpr const char* Value = "AXValue";  // string, number or attributed string; settable on text
inline constexpr const char* PlaceholderValue = "AXPlaceholderValue";  // string: hint text of an empty field
inline constexpr const char* Identifier = "AXIdentifier";              // string: the developer's automation id
inline constexpr const char* Document = "AXDocument";                  // string: a window's document location
inline constexpr const char* MenuItemMarkChar = "AXMenuItemMarkChar";  // string: a menu item's check mark
inline constexpr const char* VisibleCharacterRange = "AXVisibleCharacterRange";  // Range: visible part of the value

// State (boolean numbers).
inline constexpr const char* Enabled = "AXEnabled";
inline constexpr const char* Focused = "AXFocused";      // settable: focuses the element
inline constexpr const char* Selected = "AXSelected";    // settable: selects the element
inline constexpr const char* Frontmost = "AXFrontmost";  // of an application; settable: brings it forward

// Geometry (global top-left coordinates).
inline constexpr const char* Position = "AXPosition";  // Point; settable on windows
inline constexpr const char* Size = "AXSize";          // Size; settable on windows

// Structure (element or element list).
inline constexpr const char* Parent = "AXParent";
inline constexpr const char* Children = "AXChildren";
inline constexpr const char* VisibleChildren = "AXVisibleChildren";
inline constexpr const char* VisibleRows = "AXVisibleRows";        // of tables, outlines, lists, browsers
inline constexpr const char* TitleUIElement = "AXTitleUIElement";  // the element that labels this one
inline constexpr const char* DefaultButton = "AXDefaultButton";    // of a window or sheet

// Of an application element.
inline constexpr const char* Windows = "AXWindows";  // front to back
inline constexpr const char* FocusedWindow = "AXFocusedWindow";
inline constexpr const char* MainWindow = "AXMainWindow";
inline constexpr const char* MenuBar = "AXMenuBar";
inline constexpr const char* FocusedUIElement = "AXFocusedUIElement";  // also of the system-wide element

// Of the system-wide element.
inline constexpr const char* FocusedApplication = "AXFocusedApplication";
}  // namespace attribute

// Values of attribute::Role.
namespace role {
// Whole-process and top-level elements.
inline constexpr const char* SystemWide = "AXSystemWide";
inline constexpr const char* Application = "AXApplication";
inline constexpr const char* Window = "AXWindow";
inline constexpr const char* Sheet = "AXSheet";

// Menus.
inline constexpr const char* MenuBar = "AXMenuBar";
inline constexpr const char* MenuBarItem = "AXMenuBarItem";
inline constexpr const char* Menu = "AXMenu";
inline constexpr const char* MenuItem = "AXMenuItem";
inline constexpr const char* MenuButton = "AXMenuButton";

// Controls.
inline constexpr const char* Button = "AXButton";
inline constexpr const char* CheckBox = "AXCheckBox";
inline constexpr const char* RadioButton = "AXRadioButton";
inline constexpr const char* PopUpButton = "AXPopUpButton";
inline constexpr const char* ComboBox = "AXComboBox";
inline constexpr const char* Slider = "AXSlider";
inline constexpr const char* Incrementor = "AXIncrementor";
inline constexpr const char* DisclosureTriangle = "AXDisclosureTriangle";
inline constexpr const char* ColorWell = "AXColorWell";
inline constexpr const char* SegmentedControl = "AXSegmentedControl";
inline constexpr const char* ValueIndicator = "AXValueIndicator";
inline constexpr const char* Tab = "AXTab";
inline constexpr const char* Link = "AXLink";

// Text.
inline constexpr const char* TextField = "AXTextField";
inline constexpr const char* TextArea = "AXTextArea";
inline constexpr const char* SearchField = "AXSearchField";
inline constexpr const char* StaticText = "AXStaticText";
inline constexpr const char* Heading = "AXHeading";

// Collections and their parts.
inline constexpr const char* Table = "AXTable";
inline constexpr const char* Outline = "AXOutline";
inline constexpr const char* List = "AXList";
inline constexpr const char* Browser = "AXBrowser";
inline constexpr const char* Row = "AXRow";
inline constexpr const char* Cell = "AXCell";
inline constexpr const char* ScrollArea = "AXScrollArea";

// Other content.
inline constexpr const char* Image = "AXImage";
inline constexpr const char* LayoutItem = "AXLayoutItem";
}  // namespace role

// Roles of controls that are often named by a separate label element
// (attribute::TitleUIElement): a search by name compares that label too.
inline bool isTitleBearingRole(const std::string& r) {
  return r == role::TextField || r == role::TextArea || r == role::ComboBox || r == role::PopUpButton ||
         r == role::CheckBox || r == role::RadioButton || r == role::Slider;
}

// Values of attribute::Subrole the core tells apart.
namespace subrole {
inline constexpr const char* StandardWindow = "AXStandardWindow";    // an ordinary document or app window
inline constexpr const char* SecureTextField = "AXSecureTextField";  // a password field: its value is never read out
}  // namespace subrole

// Actions performed through Accessibility::performAction.
namespace action {
inline constexpr const char* Press = "AXPress";  // buttons, checkboxes, menu items, links...
inline constexpr const char* Pick = "AXPick";    // menu items and pop-up choices
inline constexpr const char* Raise = "AXRaise";  // windows: bring to the front of their application
}  // namespace action

}  // namespace handrel::platform::ax
