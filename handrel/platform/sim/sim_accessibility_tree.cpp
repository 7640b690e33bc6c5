/*
 * Turns the scene's "apps" array into one element tree per application. readAxApps makes an AxApp
 * for an entry, fills in the application element's own attributes, then lets a TreeReader walk the
 * windows and the menu bar depth first. The reader puts each node in the app's owning list and its
 * id index, and links parents and children by plain pointers. Scene values become attributes
 * through sceneAttrOf. References to other elements stay as ids, so an element may name one read
 * later; the focused element is the exception, found once the tree is complete.
 */
#include "platform/sim/sim_accessibility_tree.h"

#include <cmath>

#include "platform/sim/scene.h"

namespace handrel::sim {
namespace {

using platform::AxError;

// Built on the first call and then shared. A name that is not in this table makes axErrorOf return
// its fallback.
const std::map<std::string, AxError, std::less<>>& errorNames() {
  static const std::map<std::string, AxError, std::less<>> names = {
      {"failure", AxError::Failure},
      {"illegal_argument", AxError::IllegalArgument},
      {"invalid_element", AxError::InvalidUIElement},
      {"cannot_complete", AxError::CannotComplete},
      {"attribute_unsupported", AxError::AttributeUnsupported},
      {"action_unsupported", AxError::ActionUnsupported},
      {"not_implemented", AxError::NotImplemented},
      {"api_disabled", AxError::APIDisabled},
      {"no_value", AxError::NoValue},
  };
  return names;
}

// Entries that are not strings are dropped and anything but an array gives an empty list, so ["a",
// 3, "b"] becomes a and b.
std::vector<std::string> stringsOf(const Json& list) {
  std::vector<std::string> out;
  if (list.is_array())
    for (const auto& v : list)
      if (v.is_string()) out.push_back(v.get<std::string>());
  return out;
}

// A missing or non-numeric slot reads as 0, so a "frame" of [10, 20] gives position (10, 20) and
// size (0, 0).
double at(const Json& pair, size_t k) { return pair.is_array() && pair.size() > k && pair[k].is_number() ? pair[k].get<double>() : 0; }

// Rounds to the nearest microsecond: 1.5 ms becomes 1500. Zero and negative times give 0, which
// keeps a negative number out of the unsigned cast.
uint64_t microsOf(double ms) { return ms > 0 ? static_cast<uint64_t>(std::llround(ms * 1000)) : 0; }

SceneAttr plain(platform::AttrValue value) {
  SceneAttr a;
  a.value = std::move(value);
  return a;
}

// Shortcut keys of an element and the attribute each one sets.
const std::pair<const char*, const char*> kShortcuts[] = {
    {"role", "AXRole"},
    {"subrole", "AXSubrole"},
    {"title", "AXTitle"},
    {"desc", "AXDescription"},
    {"value", "AXValue"},
    {"placeholder", "AXPlaceholderValue"},
    {"identifier", "AXIdentifier"},
    {"role_description", "AXRoleDescription"},
    {"document", "AXDocument"},
    {"mark", "AXMenuItemMarkChar"},
    {"enabled", "AXEnabled"},
    {"focused", "AXFocused"},
    {"selected", "AXSelected"},
};

// Shortcut keys naming elements by id.
const std::pair<const char*, const char*> kElementShortcuts[] = {
    {"default_button", "AXDefaultButton"},
    {"title_element", "AXTitleUIElement"},
};
const std::pair<const char*, const char*> kListShortcuts[] = {
    {"visible_children", "AXVisibleChildren"},
    {"visible_rows", "AXVisibleRows"},
};

// Adds the elements of one application to the AxApp it refers to. One reader serves all windows
// and the menu bar, so they share one id index and one run of generated ids.
class TreeReader {
 public:
  explicit TreeReader(AxApp& app) : app_(app) {}

  AxNode* read(const Json& spec, AxNode* parent) {
    auto owned = std::make_unique<AxNode>();
    AxNode* node = owned.get();
    // The list holds pointers, so the raw node pointer stays valid while the list grows during the
    // recursion below.
    app_.nodes.push_back(std::move(owned));
    node->pid = app_.pid;
    node->parent = parent;
    node->id = stringOr(spec, "id", "");
    // The node is already in the list, so the count includes it: the first element without an id,
    // if read third, is called "#3".
    if (node->id.empty()) node->id = "#" + std::to_string(app_.nodes.size());
    // When two elements carry the same id, the one read later takes over the index entry; the
    // earlier one stays in the tree but can't be found by id.
    app_.byId[node->id] = node;

    for (const auto& [key, attribute] : kShortcuts)
      if (spec.contains(key)) node->attrs[attribute] = sceneAttrOf(spec[key]);
    for (const auto& [key, attribute] : kElementShortcuts)
      if (spec.contains(key) && spec[key].is_string()) {
        SceneAttr a;
        a.kind = SceneAttr::Kind::Element;
        a.ids = {spec[key].get<std::string>()};
        node->attrs[attribute] = a;
      }
    for (const auto& [key, attribute] : kListShortcuts)
      if (spec.contains(key) && spec[key].is_array()) {
        SceneAttr a;
        a.kind = SceneAttr::Kind::Elements;
        a.ids = stringsOf(spec[key]);
        node->attrs[attribute] = a;
      }
    if (spec.contains("frame")) {
      const Json& f = spec["frame"];
      node->attrs["AXPosition"] = plain(Point{at(f, 0), at(f, 1)});
      node->attrs["AXSize"] = plain(Size{at(f, 2), at(f, 3)});
    }
    if (spec.contains("visible_range")) {
      const Json& r = spec["visible_range"];
      node->attrs["AXVisibleCharacterRange"] =
          plain(Range{static_cast<int64_t>(at(r, 0)), static_cast<int64_t>(at(r, 1))});
    }
    // Runs after the shortcuts, "frame" and "visible_range", so a name given here replaces theirs:
    // with "role" AXButton and an "attrs" entry AXRole of AXWindow, the element is a window, also
    // for the role defaults below.
    for (const auto& [name, value] : objectOrEmpty(spec, "attrs").items()) node->attrs[name] = sceneAttrOf(value);

    std::string role;
    // The role comes from the finished attribute. If AXRole is missing, an error or not a plain
    // string, it stays empty and no role default applies.
    if (const SceneAttr* r = node->find("AXRole"); r && r->kind == SceneAttr::Kind::Value)
      if (auto* s = std::get_if<std::string>(&r->value)) role = *s;

    node->actions = stringsOf(spec.value("actions", Json::array()));
    for (auto& s : stringsOf(spec.value("settable", Json::array()))) node->settable.insert(s);
    if (role == "AXWindow") {
      node->settable.insert("AXPosition");
      node->settable.insert("AXSize");
      // The test is for the key, not for its content: a window with an empty "actions" list keeps
      // no actions, while one without the key can be raised.
      if (!spec.contains("actions")) node->actions = {"AXRaise"};
    }
    // Set only when the key is present, because a stored 0 differs from an absent delay, which
    // stands for the application's delay.
    if (spec.contains("delay_ms")) node->delayMicros = microsOf(numberOr(spec, "delay_ms", 0));
    if (spec.contains("gone_at_ms")) node->goneAtMicros = microsOf(numberOr(spec, "gone_at_ms", 0));
    if (spec.contains("window_number") && spec["window_number"].is_number())
      node->windowNumber = static_cast<uint32_t>(spec["window_number"].get<int64_t>());

    const Json& press = objectOrEmpty(spec, "press");
    // The role supplies the default and "press" overrides it, so a check box with "toggle" false
    // stays as it is when pressed.
    node->pressToggles = boolOr(press, "toggle", role == "AXCheckBox");
    node->pressChecks = boolOr(press, "check", role == "AXRadioButton");
    node->pressSelects = boolOr(press, "select", role == "AXMenuBarItem");
    node->pressRemoves = stringsOf(press.value("remove", Json::array()));
    for (const auto& [name, value] : objectOrEmpty(spec, "action_answers").items())
      node->actionAnswers[name] = axErrorOf(value, AxError::Failure);
    if (spec.contains("decimals") && spec["decimals"].is_number()) node->decimals = spec["decimals"].get<int>();
    if (spec.contains("set_answer")) node->setAnswer = axErrorOf(spec["set_answer"], AxError::Failure);

    // Children come after their parent is registered, so the node list is in depth-first order:
    // parent, first child, that child's children, second child. The focus search in readAxApps
    // depends on this order.
    for (const auto& child : arrayOrEmpty(spec, "children")) node->children.push_back(read(child, node));
    return node;
  }

 private:
  AxApp& app_;
};

}  // namespace

// An integer is cast without a check against the known codes, so a scene can supply any number.
// Unknown names, fractions and other JSON types give the fallback.
AxError axErrorOf(const Json& value, AxError fallback) {
  if (value.is_number_integer()) return static_cast<AxError>(value.get<int32_t>());
  if (value.is_string()) {
    auto it = errorNames().find(value.get<std::string>());
    if (it != errorNames().end()) return it->second;
  }
  return fallback;
}

// The JSON type picks the kind of attribute. An array, or an object without exactly one key, ends
// in the last branch as an OtherValue holding the JSON type name, such as "array".
SceneAttr sceneAttrOf(const Json& v) {
  SceneAttr a;
  if (v.is_string()) {
    a.value = v.get<std::string>();
  } else if (v.is_boolean()) {
    // The flag keeps a boolean apart from a number: true is stored as 1 with the flag set, a plain
    // 1 without it.
    a.value = platform::Number{v.get<bool>() ? 1.0 : 0.0, true};
  } else if (v.is_number()) {
    a.value = platform::Number{v.get<double>(), false};
  } else if (v.is_null()) {
    a.kind = SceneAttr::Kind::Error;
    a.error = AxError::NoValue;
  } else if (v.is_object() && v.size() == 1) {
    const std::string key = v.begin().key();
    const Json& inner = v.begin().value();
    if (key == "attributed" && inner.is_string()) {
      a.value = platform::AttributedString{inner.get<std::string>()};
    } else if (key == "point") {
      a.value = Point{at(inner, 0), at(inner, 1)};
    } else if (key == "size") {
      a.value = Size{at(inner, 0), at(inner, 1)};
    } else if (key == "range") {
      a.value = Range{static_cast<int64_t>(at(inner, 0)), static_cast<int64_t>(at(inner, 1))};
    } else if (key == "element" && inner.is_string()) {
      a.kind = SceneAttr::Kind::Element;
      a.ids = {inner.get<std::string>()};
    } else if (key == "elements") {
      a.kind = SceneAttr::Kind::Elements;
      a.ids = stringsOf(inner);
    } else if (key == "strings") {
      a.value = stringsOf(inner);
    } else if (key == "error") {
      a.kind = SceneAttr::Kind::Error;
      a.error = axErrorOf(inner, AxError::Failure);
    } else {
      // Also reached when a known key has the wrong content: {"attributed": 5} becomes an
      // OtherValue holding "attributed", while {"other": "x"} holds "x".
      a.value = platform::OtherValue{inner.is_string() ? inner.get<std::string>() : key};
    }
  } else {
    a.value = platform::OtherValue{v.type_name()};
  }
  return a;
}

// Anything but an array gives no applications. Each AxApp lives on the heap, so the node pointers
// inside it survive the move into the result.
std::vector<std::unique_ptr<AxApp>> readAxApps(const Json& apps) {
  std::vector<std::unique_ptr<AxApp>> out;
  if (!apps.is_array()) return out;
  for (const auto& entry : apps) {
    auto app = std::make_unique<AxApp>();
    app->pid = static_cast<int32_t>(integerOr(entry, "pid", 0));
    app->name = stringOr(entry, "name", "");
    const Json& ax = objectOrEmpty(entry, "ax");
    app->application.pid = app->pid;
    app->application.id = "";
    app->application.attrs["AXRole"] = plain(std::string("AXApplication"));
    app->application.attrs["AXTitle"] = plain(app->name);
    app->application.settable.insert("AXFrontmost");
    // Comes after the defaults, so the scene may replace the role and title set above.
    for (const auto& [name, value] : objectOrEmpty(ax, "attrs").items())
      app->application.attrs[name] = sceneAttrOf(value);
    app->delayMicros = microsOf(numberOr(ax, "delay_ms", 0));

    TreeReader reader(*app);
    // Top-level elements get a null parent. Windows are read before the menu bar, which puts their
    // nodes first in the list.
    for (const auto& w : arrayOrEmpty(ax, "windows")) app->windows.push_back(reader.read(w, nullptr));
    if (ax.contains("menu_bar") && ax["menu_bar"].is_object()) app->menuBar = reader.read(ax["menu_bar"], nullptr);
    app->focusedWindow = stringOr(ax, "focused_window", "");
    app->mainWindow = stringOr(ax, "main_window", "");

    std::string focused = stringOr(ax, "focused_element", "");
    if (!focused.empty()) {
      // An id that matches no element leaves the focus null; the search for AXFocused is not tried
      // then.
      app->focusedElement = app->node(focused);
    } else {
      for (const auto& node : app->nodes) {
        const SceneAttr* f = node->find("AXFocused");
        if (!f || f->kind != SceneAttr::Kind::Value) continue;
        auto* n = std::get_if<platform::Number>(&f->value);
        // The first node in reading order with a true or non-zero AXFocused wins, so a focused
        // parent is chosen before its focused child.
        if (n && n->value != 0) {
          app->focusedElement = node.get();
          break;
        }
      }
    }
    out.push_back(std::move(app));
  }
  return out;
}

}  // namespace handrel::sim
