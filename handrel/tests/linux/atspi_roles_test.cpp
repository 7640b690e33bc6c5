// The AT-SPI role table against the core's vocabulary, the rows that depend
// on states or the parent, and the translation of action names.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/ax_vocabulary.h"
#include "platform/linux/atspi/atspi_roles.h"

namespace handrel::linux_desktop {
namespace {

namespace vocab = platform::ax;

// A role string outside this set fails the row test, and the set holds no entry for unknown roles:
// an AT-SPI role without a counterpart has to be missing from the table, not a row of it.
const std::set<std::string> kVocabularyRoles = {
    vocab::role::SystemWide, vocab::role::Application, vocab::role::Window,        vocab::role::Sheet,
    vocab::role::MenuBar,    vocab::role::MenuBarItem, vocab::role::Menu,          vocab::role::MenuItem,
    vocab::role::MenuButton, vocab::role::Button,      vocab::role::CheckBox,      vocab::role::RadioButton,
    vocab::role::PopUpButton, vocab::role::ComboBox,   vocab::role::Slider,        vocab::role::Incrementor,
    vocab::role::DisclosureTriangle, vocab::role::ColorWell, vocab::role::SegmentedControl,
    vocab::role::ValueIndicator, vocab::role::Tab,     vocab::role::Link,          vocab::role::TextField,
    vocab::role::TextArea,   vocab::role::SearchField, vocab::role::StaticText,    vocab::role::Heading,
    vocab::role::Table,      vocab::role::Outline,     vocab::role::List,          vocab::role::Browser,
    vocab::role::Row,        vocab::role::Cell,        vocab::role::ScrollArea,    vocab::role::Image,
    vocab::role::LayoutItem};

// Subroles the core tells apart, and the one this backend adds: dialogs must
// not read as standard windows.
const std::set<std::string> kSubroles = {"", vocab::subrole::StandardWindow, vocab::subrole::SecureTextField,
                                         "AXDialog"};

// Walks the table once for vocabulary, order and duplicates, and feeds each row's own role and
// condition back through mapRole, so the table and the function cannot drift apart.
TEST(AtspiRoleTable, EveryRowSpeaksTheCoreVocabulary) {
  // Keyed by role and condition together: a role may fill several rows as long as their conditions
  // differ.
  std::set<std::pair<uint32_t, std::string>> seen;
  uint32_t previous = 0;
  for (const auto& row : roleTable()) {
    SCOPED_TRACE(row.atspiName);
    EXPECT_TRUE(kVocabularyRoles.count(row.role)) << row.role;
    EXPECT_TRUE(kSubroles.count(row.subrole)) << row.subrole;
    // Equal neighbours are allowed because rows of one role with different conditions stand next
    // to each other.
    EXPECT_GE(row.atspiRole, previous) << "rows are in AT-SPI role order";
    EXPECT_TRUE(seen.emplace(row.atspiRole, row.condition).second) << "one row per role and condition";
    previous = row.atspiRole;
    // Each row is what mapRole gives when its condition holds.
    std::string condition = row.condition;
    // Builds the input that satisfies the row's condition. A condition spelled in another way than
    // the four below leaves no states and parent 0, so a new kind of condition needs its own line
    // here.
    StateSet states;
    // The state constants are bit positions, not masks; the one is 64 bits wide so that high
    // positions survive the shift.
    if (condition == "multi-line") states.bits |= uint64_t{1} << state::kMultiLine;
    if (condition == "editable") states.bits |= uint64_t{1} << state::kEditable;
    // Here role:: holds AT-SPI role numbers, while vocab::role holds the core's strings.
    uint32_t parent = condition == "under menu bar" ? role::kMenuBar : condition == "under menu" ? role::kMenu : 0;
    MappedRole mapped = mapRole(row.atspiRole, states, parent);
    EXPECT_EQ(mapped.role, row.role);
    EXPECT_EQ(mapped.subrole, row.subrole);
  }
}

// Pins down what the table walk cannot show: what a role becomes when its condition does not hold,
// and what roles without a mapping give. A menu under a menu bar or another menu reads as an item,
// but under a combo box it stays a menu. The check menu item carries an unrelated state to show
// that its parent decides.
TEST(AtspiRoleTable, ConditionalAndUnknownRoles) {
  const StateSet none;
  const StateSet multiLine{uint64_t{1} << state::kMultiLine};
  struct Case {
    uint32_t atspiRole;
    StateSet states;
    uint32_t parent;
    const char* role;
    const char* subrole;
  } cases[] = {
      {role::kText, none, 0, vocab::role::TextField, ""},
      {role::kText, multiLine, 0, vocab::role::TextArea, ""},
      {role::kEntry, multiLine, 0, vocab::role::TextArea, ""},
      {role::kPasswordText, none, 0, vocab::role::TextField, vocab::subrole::SecureTextField},
      {role::kMenuItem, none, role::kMenuBar, vocab::role::MenuBarItem, ""},
      {role::kMenuItem, none, role::kMenu, vocab::role::MenuItem, ""},
      {role::kMenu, none, role::kMenuBar, vocab::role::MenuBarItem, ""},
      {role::kMenu, none, role::kMenu, vocab::role::MenuItem, ""},
      {role::kMenu, none, role::kComboBox, vocab::role::Menu, ""},
      {role::kCheckMenuItem, multiLine, role::kMenuBar, vocab::role::MenuBarItem, ""},
      {role::kComboBox, none, 0, vocab::role::PopUpButton, ""},
      {role::kComboBox, StateSet{uint64_t{1} << state::kEditable}, 0, vocab::role::ComboBox, ""},
      {role::kFrame, none, 0, vocab::role::Window, vocab::subrole::StandardWindow},
      {role::kDialog, none, 0, vocab::role::Window, "AXDialog"},
      {role::kWindow, none, 0, vocab::role::Window, ""},
      {20 /* filler */, none, 0, "AXUnknown", ""},
      {39 /* panel */, none, 0, "AXUnknown", ""},
      {0 /* invalid */, none, 0, "AXUnknown", ""},
      {9999, none, 0, "AXUnknown", ""},
  };
  for (const auto& c : cases) {
    // Several cases share a role number, so the trace alone does not single one out; the compared
    // strings in the failure do.
    SCOPED_TRACE(c.atspiRole);
    MappedRole mapped = mapRole(c.atspiRole, c.states, c.parent);
    EXPECT_EQ(mapped.role, c.role);
    EXPECT_EQ(mapped.subrole, c.subrole);
  }
  // A dialog, an alert and a plain window count as windows as much as a frame does, but the
  // application above them does not.
  EXPECT_TRUE(isWindowRole(role::kFrame) && isWindowRole(role::kDialog) && isWindowRole(role::kAlert) &&
              isWindowRole(role::kWindow));
  EXPECT_FALSE(isWindowRole(role::kApplication));
}

// The two functions are checked as a pair: translateActions keeps the order and length of the list
// and swaps known names, while atspiActionIndex finds the position in the untranslated list, or
// -1.
TEST(AtspiActions, PressIsThePreferredPressNameAndNamesTranslateBack) {
  // GTK 3 buttons offer click, press and release: only click presses.
  std::vector<std::string> button = {"press", "release", "click"};
  // With "click" on offer, "press" keeps its own name, so Press occurs once in the result and
  // leads to index 2. Without "click", as in the capitalised row further down, "Press" itself is
  // the one translated.
  EXPECT_EQ(translateActions(button), (std::vector<std::string>{"press", "release", vocab::action::Press}));
  EXPECT_EQ(atspiActionIndex(button, vocab::action::Press), 2);
  EXPECT_EQ(atspiActionIndex(button, "release"), 1);
  // An action the element does not offer gives -1 and does not fall back to pressing.
  EXPECT_EQ(atspiActionIndex(button, vocab::action::Pick), -1);

  std::vector<std::string> entry = {"activate", "menu"};
  EXPECT_EQ(translateActions(entry), (std::vector<std::string>{vocab::action::Press, "AXShowMenu"}));
  EXPECT_EQ(atspiActionIndex(entry, "AXShowMenu"), 1);

  // The browsers' names: a check box offers "check" or "uncheck" as its state
  // is, a link "jump", Chromium's field "activate" beside its context menu;
  // Qt spells its names with capitals.
  struct Row {
    std::vector<std::string> names;
    // Expected index of the press action in names.
    int press;
    std::vector<std::string> translated;
  };
  const Row rows[] = {
      {{"check"}, 0, {vocab::action::Press}},
      {{"uncheck"}, 0, {vocab::action::Press}},
      {{"jump"}, 0, {vocab::action::Press}},
      {{"activate", "showContextMenu"}, 0, {vocab::action::Press, "AXShowMenu"}},
      {{"SetFocus", "Press", "ShowMenu"}, 1, {"SetFocus", vocab::action::Press, "AXShowMenu"}},
  };
  for (const auto& row : rows) {
    // The message reads the first name, so a row needs at least one.
    EXPECT_EQ(atspiActionIndex(row.names, vocab::action::Press), row.press) << row.names.front();
    EXPECT_EQ(translateActions(row.names), row.translated) << row.names.front();
  }

  std::vector<std::string> toggle = {"Toggle"};
  EXPECT_EQ(translateActions(toggle), (std::vector<std::string>{vocab::action::Press}));
  // An element without actions gives an empty list and -1, with no special case for the caller.
  EXPECT_TRUE(translateActions({}).empty());
  EXPECT_EQ(atspiActionIndex({}, vocab::action::Press), -1);
}

}  // namespace
}  // namespace handrel::linux_desktop
