#pragma once
// The tree a fake AT-SPI application serves, as a table: one row per object.
// A row's children are the rows that name it as their parent, in table order.
// The numbers are AT-SPI's own (role, state and relation enumerations), kept
// here apart from the backend's copy so that a wrong number on either side
// shows.

#include <climits>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace handrel::testing::fake {

inline constexpr const char* kRoot = "/org/a11y/atspi/accessible/root";

namespace role {
constexpr uint32_t kCheckBox = 7, kDialog = 16, kFiller = 20, kFrame = 23, kLabel = 29, kMenu = 33, kMenuBar = 34,
                   kMenuItem = 35, kPanel = 39, kPasswordText = 40, kPushButton = 43, kRadioButton = 44,
                   kSlider = 51, kTable = 55, kTableCell = 56, kText = 61, kToggleButton = 62, kWindow = 69,
                   kApplication = 75, kEntry = 79;
}

namespace state {
constexpr uint32_t kActive = 1, kChecked = 4, kEditable = 7, kEnabled = 8, kFocusable = 11, kFocused = 12,
                   kMultiLine = 17, kSelectable = 22, kSelected = 23, kSensitive = 24, kShowing = 25,
                   kVisible = 30, kManagesDescendants = 31, kIsDefault = 39;
}

namespace relation {
constexpr uint32_t kLabelFor = 1, kLabelledBy = 2;
}

// One action of the Action interface: GetName(i) gives the toolkit's
// non-localized name, GetLocalizedName(i) the translated one (the name when
// empty).
struct FakeAction {
  std::string name;
  std::string localizedName;
  std::string description;
  std::string keyBinding;
};

struct FakeRelation {
  uint32_t type = 0;
  std::vector<std::string> targets;  // paths
};

// Screen coordinates; GTK gives objects that are not mapped INT_MIN.
struct FakeBox {
  int32_t x = 0, y = 0, width = 0, height = 0;
};
inline constexpr FakeBox kUnmapped{INT_MIN, INT_MIN, 1, 1};

struct FakeObject {
  std::string path;
  std::string parent;  // "" for the application's root
  uint32_t role = 0;
  std::string name;
  std::string description;
  std::vector<uint32_t> states;
  // Interfaces beyond Accessible, by their last word: "Action", "Component",
  // "Text", "EditableText", "Value", "Selection". Collection is offered on
  // every object unless the peer's options switch it off.
  std::vector<std::string> interfaces;
  FakeBox extents;
  std::string text;  // the Text interface's contents (UTF-8)
  double value = 0, minimum = 0, maximum = 0, increment = 0;
  std::vector<FakeAction> actions;
  std::map<std::string, std::string> attributes;  // object attributes ("placeholder-text", ...)
  std::vector<FakeRelation> relations;
  std::string accessibleId;
  // A stale entry in the application's cache: the parent and index it lists
  // for this object instead of the real ones.
  std::optional<std::string> cacheParent;
  std::optional<int32_t> cacheIndex;
  // A stale Parent property: the object it names instead of the real parent.
  std::optional<std::string> linkParent;

  bool has(uint32_t s) const;
  bool offers(const std::string& interfaceWord) const;
};

}  // namespace handrel::testing::fake
