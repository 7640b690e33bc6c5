/*
 * Plays the part of an accessible application on D-Bus by answering AT-SPI messages from a flat
 * list of FakeObject records, where each record names its parent by path. Messages for the bus
 * launcher and the desktop go to answerDesktop; messages for the application go to answer, which
 * handles the cache path itself, sends property calls to property or setProperty, and passes the
 * rest to answerObject. The replies share the tree, the options and the addresses given to place,
 * so place should run before messages are answered. Text and value writes pass through afterLag,
 * which may drop or delay them while the caller is still told they succeeded.
 */
#include "fake_application.h"

#include <algorithm>
#include <cstring>

namespace handrel::testing::fake {
namespace {

constexpr const char* kPrefix = "org.a11y.atspi.";
constexpr const char* kCachePath = "/org/a11y/atspi/cache";
constexpr const char* kNullPath = "/org/a11y/atspi/null";
constexpr const char* kRegistry = "org.a11y.atspi.Registry";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr const char* kUnknownObject = "org.freedesktop.DBus.Error.UnknownObject";
constexpr const char* kUnknownMethod = "org.freedesktop.DBus.Error.UnknownMethod";
constexpr const char* kUnknownProperty = "org.freedesktop.DBus.Error.UnknownProperty";
constexpr const char* kReadOnly = "org.freedesktop.DBus.Error.PropertyReadOnly";
constexpr const char* kInvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";

// Strips the AT-SPI prefix, so "org.a11y.atspi.Text" becomes "Text", and returns other names
// unchanged. The short form is ambiguous, since a bare "Text" gives the same result, so the
// handlers check the full name against interfacesOf before they rely on the short one.
std::string shortInterface(const std::string& name) {
  return name.rfind(kPrefix, 0) == 0 ? name.substr(std::strlen(kPrefix)) : name;
}

// The GDBus header getters return null for a header the message does not carry, and building a
// std::string from null is undefined behaviour.
std::string orEmpty(const char* text) { return text ? text : ""; }

}  // namespace

// Gives a message a short readable spelling. A plain call becomes "Accessible.GetRole", reading a
// property "Accessible.Name", writing one "Value.CurrentValue=", and reading all of an interface
// "Text.*". A Properties call whose body has another shape falls through to the plain form with
// the full Properties interface name.
std::string spell(GDBusMessage* message) {
  std::string iface = orEmpty(g_dbus_message_get_interface(message));
  std::string member = orEmpty(g_dbus_message_get_member(message));
  GVariant* body = g_dbus_message_get_body(message);
  if (iface != kProperties || !body) return shortInterface(iface) + "." + member;
  const char* target = nullptr;
  const char* name = nullptr;
  if (member == "Get" && g_variant_is_of_type(body, G_VARIANT_TYPE("(ss)"))) {
    // The "&s" format borrows the strings from the body, so they are not freed here and stay valid
    // only while the message lives.
    g_variant_get(body, "(&s&s)", &target, &name);
    return shortInterface(target) + "." + name;
  }
  if (member == "Set" && g_variant_is_of_type(body, G_VARIANT_TYPE("(ssv)"))) {
    // Reading the first two children one by one leaves the variant being written untouched, so
    // there is no third reference to release.
    g_variant_get_child(body, 0, "&s", &target);
    g_variant_get_child(body, 1, "&s", &name);
    return shortInterface(target) + "." + name + "=";
  }
  if (member == "GetAll" && g_variant_is_of_type(body, G_VARIANT_TYPE("(s)"))) {
    g_variant_get(body, "(&s)", &target);
    return shortInterface(target) + ".*";
  }
  return shortInterface(iface) + "." + member;
}

namespace {

// Packs state numbers into one 64-bit set, so duplicates collapse. Numbers from 64 up are dropped,
// because a shift by the full width of the type is undefined.
uint64_t bitsOf(const std::vector<uint32_t>& states) {
  uint64_t bits = 0;
  for (uint32_t s : states)
    if (s < 64) bits |= uint64_t{1} << s;
  return bits;
}

// Splits the set into two 32-bit words with the low word first. State 33 sets bit 33, which comes
// out as the words 0 and 2. The result is floating, and the "@au" formats at the call sites take
// it over.
GVariant* stateWords(uint64_t bits) {
  GVariantBuilder words;
  g_variant_builder_init(&words, G_VARIANT_TYPE("au"));
  g_variant_builder_add(&words, "u", static_cast<guint32>(bits & 0xffffffffu));
  g_variant_builder_add(&words, "u", static_cast<guint32>(bits >> 32));
  return g_variant_builder_end(&words);
}

// Decides which roles DoAction treats as having a checked state to change; activating any other
// role succeeds without touching the states.
bool checkable(uint32_t r) {
  constexpr uint32_t kCheckMenuItem = 8, kRadioMenuItem = 45;
  return r == role::kCheckBox || r == role::kRadioButton || r == role::kToggleButton || r == kCheckMenuItem ||
         r == kRadioMenuItem;
}

// The right and bottom edges are exclusive: a box at x 10 with width 5 holds 10 to 14 but not 15.
// A box whose x is INT_MIN contains no point at all, whatever its size.
bool contains(const FakeBox& box, int32_t x, int32_t y) {
  return box.x != INT_MIN && x >= box.x && y >= box.y && x < box.x + box.width && y < box.y + box.height;
}

// Counts code points rather than bytes, so "é" counts as one although it takes two bytes in UTF-8.
// Offsets in the Text and EditableText methods use the same unit.
int32_t lengthOf(const std::string& text) { return static_cast<int32_t>(g_utf8_strlen(text.c_str(), -1)); }

// Code points start to end of a text (end -1: to its end), clamped.
std::string slice(const std::string& text, int32_t start, int32_t end) {
  // The end is settled first because it is the upper bound for the start. For a text of 5, a
  // request for 3 to 99 becomes 3 to 5, and a request for 4 to 2 becomes 2 to 2, which is empty.
  // Clamping in the other order could hand g_utf8_substring a reversed range.
  int32_t n = lengthOf(text);
  if (end < 0 || end > n) end = n;
  start = std::clamp(start, 0, end);
  gchar* part = g_utf8_substring(text.c_str(), start, end);
  std::string result = part;
  g_free(part);
  return result;
}

// Does `present` hold the wanted items as a Collection match type asks
// (1 all, 2 any, 3 none; 0 and 4 match anything)?
template <typename Has>
bool matchType(int32_t type, size_t wanted, Has has) {
  // `has` is asked about each wanted item by index, so one counter serves states, roles,
  // attributes and interfaces alike.
  size_t found = 0;
  for (size_t k = 0; k < wanted; ++k) found += has(k) ? 1 : 0;
  switch (type) {
    case 1: return found == wanted;
    // An empty list must not restrict the result. "All" and "none" already hold when both numbers
    // are 0, but "any" needs this explicit test.
    case 2: return wanted == 0 || found > 0;
    case 3: return found == 0;
    default: return true;
  }
}

// A successful answer has an empty error name, which is what GetAll tests for. The tuple is
// normally still floating here, so whoever consumes the answer has to take over or sink the
// reference.
FakeAnswer reply(GVariant* tuple) { return FakeAnswer{tuple, "", ""}; }
FakeAnswer fail(const std::string& error, const std::string& message) { return FakeAnswer{nullptr, error, message}; }

}  // namespace

FakeApplication::FakeApplication(std::vector<FakeObject> tree, FakePeerOptions options, Later later)
    : options_(std::move(options)), later_(std::move(later)), tree_(std::move(tree)) {
  // Ensures that a root object exists, even for an empty tree. cacheItems depends on this, as it
  // dereferences find(kRoot) without a null check.
  bool hasRoot = std::any_of(tree_.begin(), tree_.end(), [](const FakeObject& o) { return o.path == kRoot; });
  if (!hasRoot) {
    FakeObject root;
    root.path = kRoot;
    root.role = role::kApplication;
    root.name = "fake";
    tree_.insert(tree_.begin(), std::move(root));
  }
}

// Stores the strings that replies copy: the bus name goes into each object reference, the bus
// address answers GetAddress, and the peer address answers GetApplicationBusAddress.
void FakeApplication::place(std::string busName, std::string busAddress, std::string peerAddress) {
  busName_ = std::move(busName);
  busAddress_ = std::move(busAddress);
  peerAddress_ = std::move(peerAddress);
}

// Answers for the surroundings of the application: the address of the accessibility bus, the
// status properties that say whether accessibility is on, and a desktop whose only child is the
// root of this application. Whatever is not matched ends in the unknown-method error at the
// bottom.
FakeAnswer FakeApplication::answerDesktop(GDBusMessage* message) {
  std::string iface = orEmpty(g_dbus_message_get_interface(message));
  std::string member = orEmpty(g_dbus_message_get_member(message));
  std::string path = orEmpty(g_dbus_message_get_path(message));
  GVariant* body = g_dbus_message_get_body(message);
  if (iface == "org.a11y.Bus" && member == "GetAddress") return reply(g_variant_new("(s)", busAddress_.c_str()));
  if (iface == kProperties && path == "/org/a11y/bus" && body) {
    const char* target = "";
    g_variant_get_child(body, 0, "&s", &target);
    if (std::string(target) == "org.a11y.Status") {
      GVariant* enabled = g_variant_new_boolean(options_.accessibilityEnabled);
      if (member == "Get") return reply(g_variant_new("(v)", enabled));
      if (member == "GetAll") {
        GVariantBuilder all;
        g_variant_builder_init(&all, G_VARIANT_TYPE("a{sv}"));
        g_variant_builder_add(&all, "{sv}", "IsEnabled", enabled);
        g_variant_builder_add(&all, "{sv}", "ScreenReaderEnabled", g_variant_new_boolean(FALSE));
        return reply(g_variant_new("(a{sv})", &all));
      }
      // Get and GetAll each hand the floating value to a container that takes it over. With any
      // other member nobody has, so it is sunk and released here to avoid a leak.
      g_variant_unref(g_variant_ref_sink(enabled));
    }
  }
  if (path == kRoot && iface == std::string(kPrefix) + "Accessible") {
    if (member == "GetChildren") {
      GVariantBuilder children;
      g_variant_builder_init(&children, G_VARIANT_TYPE("a(so)"));
      g_variant_builder_add(&children, "(so)", busName_.c_str(), kRoot);
      return reply(g_variant_new("(a(so))", &children));
    }
    if (member == "GetRole") return reply(g_variant_new("(u)", 14u));  // desktop frame
  }
  return fail(kUnknownMethod, "the fake desktop has no " + iface + "." + member);
}

// Scans the list and returns the first object with this path, or null. The pointer goes into the
// vector's storage, so it must not be kept across anything that adds or removes objects; delayed
// writes keep the path and look the object up again.
FakeObject* FakeApplication::find(const std::string& path) {
  auto it = std::find_if(tree_.begin(), tree_.end(), [&](const FakeObject& o) { return o.path == path; });
  return it == tree_.end() ? nullptr : &*it;
}

const FakeObject* FakeApplication::find(const std::string& path) const {
  // Casting away const is harmless because the other overload only searches, and the result
  // becomes const again on return.
  return const_cast<FakeApplication*>(this)->find(path);
}

// Returns the direct children in list order, which is what gives child indexes their meaning. An
// empty path yields nothing: otherwise asking for the siblings of a root with an empty parent
// would return the root itself, and its index would be 0 instead of -1.
std::vector<FakeObject*> FakeApplication::childrenOf(const std::string& path) {
  std::vector<FakeObject*> children;
  for (auto& o : tree_)
    if (o.parent == path && !path.empty()) children.push_back(&o);
  return children;
}

// Builds a floating reference of bus name and path. An empty path becomes the AT-SPI null object,
// which is how callers say "no such object" without returning an error.
GVariant* FakeApplication::ref(const std::string& path) const {
  return g_variant_new("(so)", busName_.c_str(), path.empty() ? kNullPath : path.c_str());
}

// The single source for what an object offers. It drives GetInterfaces, the cache items and
// collection matching, and it is also the gate in answerObject, property and setProperty, so
// adding a name here opens that interface to calls as well.
std::vector<std::string> FakeApplication::interfacesOf(const FakeObject& object) const {
  std::vector<std::string> names = {std::string(kPrefix) + "Accessible"};
  for (const auto& word : object.interfaces) names.push_back(kPrefix + word);
  if (options_.collection) names.push_back(std::string(kPrefix) + "Collection");
  if (object.path == kRoot) names.push_back(std::string(kPrefix) + "Application");
  return names;
}

// Routes a message addressed to the application. The cache path is tested before the tree is
// searched, because the cache is not an object in the tree and would be reported as unknown.
FakeAnswer FakeApplication::answer(GDBusMessage* message) {
  std::string what = spell(message);
  std::string path = orEmpty(g_dbus_message_get_path(message));
  std::string iface = orEmpty(g_dbus_message_get_interface(message));
  std::string member = orEmpty(g_dbus_message_get_member(message));
  GVariant* body = g_dbus_message_get_body(message);
  if (path == kCachePath) {
    // With the cache option off, the path fails with the same error name as an object that does
    // not exist.
    if (!options_.cache) return fail(kUnknownObject, "no cache");
    if (iface == kPrefix + std::string("Cache") && member == "GetItems")
      return reply(g_variant_new("(@a((so)(so)(so)iiassusau))", cacheItems()));
    return fail(kUnknownMethod, what);
  }
  FakeObject* object = find(path);
  if (!object) return fail(kUnknownObject, "no object at " + path);
  if (iface == kProperties) {
    const char* target = "";
    const char* name = "";
    if (member == "Get" && body && g_variant_is_of_type(body, G_VARIANT_TYPE("(ss)"))) {
      g_variant_get(body, "(&s&s)", &target, &name);
      return property(*object, target, name);
    }
    if (member == "Set" && body && g_variant_is_of_type(body, G_VARIANT_TYPE("(ssv)"))) {
      GVariant* value = nullptr;
      // Unlike "&s", the "v" format returns a new reference, which has to be released below. That
      // can happen before a delayed write runs, since setProperty copies the number out first.
      g_variant_get(body, "(&s&sv)", &target, &name, &value);
      FakeAnswer answer = setProperty(*object, target, name, value);
      g_variant_unref(value);
      return answer;
    }
    if (member == "GetAll" && body && g_variant_is_of_type(body, G_VARIANT_TYPE("(s)"))) {
      // GetAll asks property for each listed name, so its values cannot drift from those of single
      // reads. An interface in the table that the object does not offer fails at the first name,
      // and that error is returned for the whole call.
      g_variant_get(body, "(&s)", &target);
      static const std::map<std::string, std::vector<const char*>> kNames = {
          {"Accessible", {"Name", "Description", "Parent", "ChildCount", "Locale", "AccessibleId", "HelpText"}},
          {"Action", {"NActions"}},
          {"Text", {"CharacterCount", "CaretOffset"}},
          {"Value", {"CurrentValue", "MinimumValue", "MaximumValue", "MinimumIncrement", "Text"}},
          {"Selection", {"NSelectedChildren"}},
          {"Application", {"ToolkitName", "Version", "AtspiVersion", "Id"}}};
      auto names = kNames.find(shortInterface(target));
      if (names == kNames.end()) return fail(options_.missingInterfaceError, what);
      GVariantBuilder all;
      g_variant_builder_init(&all, G_VARIANT_TYPE("a{sv}"));
      for (const char* n : names->second) {
        FakeAnswer one = property(*object, target, n);
        if (!one.error.empty()) return one;
        // property returns a tuple holding one variant. Sinking gives this loop its own reference,
        // and the child is already of type v, so "@v" adds it as it stands instead of wrapping it
        // a second time.
        GVariant* tuple = g_variant_ref_sink(one.body);
        GVariant* value = g_variant_get_child_value(tuple, 0);
        g_variant_builder_add(&all, "{s@v}", n, value);
        g_variant_unref(value);
        g_variant_unref(tuple);
      }
      return reply(g_variant_new("(a{sv})", &all));
    }
    return fail(kInvalidArgs, what);
  }
  return answerObject(*object, iface, member, body, what);
}

// Handles the methods of an object. The full interface name must be among those offered; only then
// does the short name choose a branch. A member that no branch answers drops out of the chain to
// the unknown-method error at the end.
FakeAnswer FakeApplication::answerObject(FakeObject& o, const std::string& iface, const std::string& member,
                                                  GVariant* args, const std::string& what) {
  std::string word = shortInterface(iface);
  auto offered = interfacesOf(o);
  if (std::find(offered.begin(), offered.end(), iface) == offered.end())
    return fail(options_.missingInterfaceError, "the object does not offer " + iface);
  // Guards g_variant_get, which needs a body that fits its format string. Where this test is part
  // of a method's condition, a call with missing or wrong arguments is answered as an unknown
  // method.
  auto argsAre = [&](const char* type) { return args && g_variant_is_of_type(args, G_VARIANT_TYPE(type)); };
  auto children = childrenOf(o.path);
  auto string = [](const std::string& s) { return reply(g_variant_new("(s)", s.c_str())); };
  auto boolean = [](bool b) { return reply(g_variant_new("(b)", b)); };

  if (word == "Accessible") {
    if (member == "GetChildren") {
      GVariantBuilder list;
      g_variant_builder_init(&list, G_VARIANT_TYPE("a(so)"));
      for (auto* c : children) g_variant_builder_add_value(&list, ref(c->path));
      return reply(g_variant_new("(a(so))", &list));
    }
    if (member == "GetChildAtIndex" && argsAre("(i)")) {
      gint32 i = 0;
      g_variant_get(args, "(i)", &i);
      bool valid = i >= 0 && static_cast<size_t>(i) < children.size();
      // An index outside the children yields the null reference, not an error.
      return reply(g_variant_new("(@(so))", ref(valid ? children[i]->path : "")));
    }
    if (member == "GetIndexInParent") {
      auto siblings = childrenOf(o.parent);
      // Siblings are compared by address, which works because `o` and the pointers from childrenOf
      // both refer to elements of the same vector.
      auto at = std::find(siblings.begin(), siblings.end(), &o);
      return reply(g_variant_new("(i)", at == siblings.end() ? -1 : static_cast<gint32>(at - siblings.begin())));
    }
    if (member == "GetRelationSet") {
      GVariantBuilder set;
      g_variant_builder_init(&set, G_VARIANT_TYPE("a(ua(so))"));
      for (const auto& relation : o.relations) {
        GVariantBuilder targets;
        g_variant_builder_init(&targets, G_VARIANT_TYPE("a(so)"));
        for (const auto& t : relation.targets) g_variant_builder_add_value(&targets, ref(t));
        g_variant_builder_add(&set, "(ua(so))", relation.type, &targets);
      }
      return reply(g_variant_new("(a(ua(so)))", &set));
    }
    if (member == "GetRole") return reply(g_variant_new("(u)", o.role));
    if (member == "GetRoleName" || member == "GetLocalizedRoleName")
      return string("role " + std::to_string(o.role));
    if (member == "GetState") return reply(g_variant_new("(@au)", stateWords(bitsOf(o.states))));
    if (member == "GetAttributes") {
      GVariantBuilder map;
      g_variant_builder_init(&map, G_VARIANT_TYPE("a{ss}"));
      for (const auto& [k, v] : o.attributes) g_variant_builder_add(&map, "{ss}", k.c_str(), v.c_str());
      return reply(g_variant_new("(a{ss})", &map));
    }
    if (member == "GetApplication") return reply(g_variant_new("(@(so))", ref(kRoot)));
    if (member == "GetInterfaces") {
      GVariantBuilder names;
      g_variant_builder_init(&names, G_VARIANT_TYPE("as"));
      for (const auto& n : offered) g_variant_builder_add(&names, "s", n.c_str());
      return reply(g_variant_new("(as)", &names));
    }
  } else if (word == "Component") {
    const FakeBox& b = o.extents;
    // The coordinate type has to be present, but the same stored box is returned for each kind of
    // coordinates.
    if (member == "GetExtents" && argsAre("(u)")) return reply(g_variant_new("((iiii))", b.x, b.y, b.width, b.height));
    if (member == "GetPosition" && argsAre("(u)")) return reply(g_variant_new("(ii)", b.x, b.y));
    if (member == "GetSize") return reply(g_variant_new("(ii)", b.width, b.height));
    if ((member == "Contains" || member == "GetAccessibleAtPoint") && argsAre("(iiu)")) {
      gint32 x = 0, y = 0;
      guint32 coordinates = 0;
      g_variant_get(args, "(iiu)", &x, &y, &coordinates);
      if (member == "Contains") return boolean(contains(b, x, y));
      // Looks at direct children only and takes the first one in list order that is showing and
      // holds the point, so with overlapping boxes the earlier child wins. A client that wants the
      // deepest object has to repeat the call on the result.
      for (auto* c : children)
        if (c->has(state::kShowing) && contains(c->extents, x, y))
          return reply(g_variant_new("(@(so))", ref(c->path)));
      return reply(g_variant_new("(@(so))", ref("")));
    }
    if (member == "GrabFocus") {
      if (!o.has(state::kFocusable)) return boolean(false);
      // Focus is cleared across the whole tree before it is set, so one object holds it
      // afterwards. Clearing also covers `o` itself, which keeps the state from being listed
      // twice.
      for (auto& other : tree_) std::erase(other.states, state::kFocused);
      o.states.push_back(state::kFocused);
      return boolean(true);
    }
    if (member == "GetLayer") return reply(g_variant_new("(u)", 3u));
    if (member == "GetMDIZOrder") return reply(g_variant_new("(n)", static_cast<gint16>(0)));
    if (member == "GetAlpha") return reply(g_variant_new("(d)", 1.0));
  } else if (word == "Action") {
    // Resolves the index argument to an action, or to null if the index is absent or out of range.
    // The getters below turn null into an empty string, and DoAction turns it into false.
    auto action = [&]() -> const FakeAction* {
      gint32 i = -1;
      if (argsAre("(i)")) g_variant_get(args, "(i)", &i);
      return i >= 0 && static_cast<size_t>(i) < o.actions.size() ? &o.actions[i] : nullptr;
    };
    auto localized = [](const FakeAction& a) { return a.localizedName.empty() ? a.name : a.localizedName; };
    if (member == "GetName") return string(action() ? action()->name : "");
    if (member == "GetLocalizedName") return string(action() ? localized(*action()) : "");
    if (member == "GetDescription") return string(action() ? action()->description : "");
    if (member == "GetKeyBinding") return string(action() ? action()->keyBinding : "");
    if (member == "GetActions") {
      GVariantBuilder list;
      g_variant_builder_init(&list, G_VARIANT_TYPE("a(sss)"));
      for (const auto& a : o.actions)
        g_variant_builder_add(&list, "(sss)", (options_.actionListLocalized ? localized(a) : a.name).c_str(),
                              a.description.c_str(), a.keyBinding.c_str());
      return reply(g_variant_new("(a(sss))", &list));
    }
    if (member == "DoAction") {
      if (!action()) return boolean(false);
      // With writesTakeEffect off, the action still reports success but the state stays as it was.
      // Otherwise a checked radio button remains checked, while the other checkable roles toggle.
      if (checkable(o.role) && options_.writesTakeEffect) {
        if (o.has(state::kChecked) && o.role != role::kRadioButton) std::erase(o.states, state::kChecked);
        else if (!o.has(state::kChecked)) o.states.push_back(state::kChecked);
      }
      return boolean(true);
    }
  } else if (word == "Text") {
    if (member == "GetText" && argsAre("(ii)")) {
      gint32 start = 0, end = -1;
      g_variant_get(args, "(ii)", &start, &end);
      return string(slice(o.text, start, end));
    }
    // Characters laid out on one line across the object's box.
    int32_t n = lengthOf(o.text);
    // A box 100 wide with 8 characters gives cells of 12. The lower bound of 1 matters when there
    // are more characters than units of width, where the quotient would be 0 and the division in
    // GetOffsetAtPoint would fail.
    int32_t cell = n > 0 ? std::max(1, o.extents.width / n) : 1;
    if (member == "GetOffsetAtPoint" && argsAre("(iiu)")) {
      gint32 x = 0, y = 0;
      guint32 coordinates = 0;
      g_variant_get(args, "(iiu)", &x, &y, &coordinates);
      if (n == 0 || !contains(o.extents, x, y)) return reply(g_variant_new("(i)", -1));
      // Rounding the cell down leaves a strip at the right edge. With 8 cells of 12 in a width of
      // 100, a point 99 from the left gives 99 / 12 = 8, which is past the last character, so it
      // is held at 7.
      return reply(g_variant_new("(i)", std::min(n - 1, (x - o.extents.x) / cell)));
    }
    if (member == "GetCharacterExtents" && argsAre("(iu)")) {
      gint32 offset = 0;
      guint32 coordinates = 0;
      g_variant_get(args, "(iu)", &offset, &coordinates);
      return reply(g_variant_new("(iiii)", o.extents.x + offset * cell, o.extents.y, cell, o.extents.height));
    }
  } else if (word == "EditableText") {
    // The edits below capture copies of the path and the text, since the message that owns the
    // borrowed string may be gone by the time a delayed write runs. They also read the current
    // text only at that moment, so edits queued one after another build on each other.
    std::string path = o.path;
    if (member == "SetTextContents" && argsAre("(s)")) {
      const char* text = "";
      g_variant_get(args, "(&s)", &text);
      afterLag([this, path, value = std::string(text)] { find(path)->text = value; });
      return boolean(true);
    }
    if (member == "InsertText" && argsAre("(isi)")) {
      gint32 position = 0, length = 0;
      const char* text = "";
      g_variant_get(args, "(i&si)", &position, &text, &length);
      afterLag([this, path, position, value = std::string(text)] {
        std::string& t = find(path)->text;
        // The position counts code points: inserting "X" at 2 in "héllo" gives "héXllo". A
        // position beyond the end appends, because slice clamps both halves.
        t = slice(t, 0, position) + value + slice(t, position, -1);
      });
      return boolean(true);
    }
    if (member == "DeleteText" && argsAre("(ii)")) {
      gint32 start = 0, end = 0;
      g_variant_get(args, "(ii)", &start, &end);
      afterLag([this, path, start, end] {
        std::string& t = find(path)->text;
        // Keeps what lies before the start and from the end onwards, so the end is exclusive:
        // removing 1 to 3 from "hello" leaves "h" and "lo".
        t = slice(t, 0, start) + slice(t, end, -1);
      });
      return boolean(true);
    }
  } else if (word == "Selection") {
    // For selecting, deselecting and testing, the argument is an index among all children, and
    // anything out of range leaves `child` null. GetSelectedChild uses the same number
    // differently, as a position among the selected children.
    gint32 i = -1;
    if (argsAre("(i)")) g_variant_get(args, "(i)", &i);
    FakeObject* child = i >= 0 && static_cast<size_t>(i) < children.size() ? children[i] : nullptr;
    if (member == "SelectChild" || member == "DeselectChild") {
      if (!child) return boolean(false);
      // Removing the state first serves both members: deselecting is then finished, and selecting
      // a child twice does not list the state twice.
      std::erase(child->states, state::kSelected);
      if (member == "SelectChild") child->states.push_back(state::kSelected);
      return boolean(true);
    }
    if (member == "IsChildSelected") return boolean(child && child->has(state::kSelected));
    if (member == "GetSelectedChild") {
      // The counter drops only at selected children, because the && stops before it at the others.
      // If B and C of A, B, C are selected and the argument is 1, B lowers it to 0 and C is
      // returned. A negative argument matches nothing.
      for (auto* c : children)
        if (c->has(state::kSelected) && i-- == 0) return reply(g_variant_new("(@(so))", ref(c->path)));
      return reply(g_variant_new("(@(so))", ref("")));
    }
    if (member == "SelectAll" || member == "ClearSelection") {
      for (auto* c : children) {
        std::erase(c->states, state::kSelected);
        if (member == "SelectAll") c->states.push_back(state::kSelected);
      }
      return boolean(true);
    }
  } else if (word == "Collection") {
    if (member == "GetMatches" && argsAre("((aiia{ss}iaiiasib)uib)")) {
      GVariant* rule = nullptr;
      guint32 sortBy = 0;
      gint32 count = 0;
      gboolean traverse = FALSE;
      // The "@" format returns a new reference to the rule, which is released once matches has
      // built its result from it.
      g_variant_get(args, "(@(aiia{ss}iaiiasib)uib)", &rule, &sortBy, &count, &traverse);
      GVariant* found = matches(o, rule, sortBy, count);
      g_variant_unref(rule);
      return reply(g_variant_new("(@a(so))", found));
    }
  } else if (word == "Application") {
    if (member == "GetApplicationBusAddress") return string(peerAddress_);
  }
  return fail(kUnknownMethod, "the fake has no " + what);
}

// Returns each value as a tuple with one variant, the shape of a Properties.Get reply, and GetAll
// relies on that shape. An interface that is not offered fails with the configurable error, an
// unknown name on an offered one with the unknown-property error.
FakeAnswer FakeApplication::property(FakeObject& o, const std::string& iface, const std::string& name) {
  auto offered = interfacesOf(o);
  if (std::find(offered.begin(), offered.end(), iface) == offered.end())
    return fail(options_.missingInterfaceError, "the object does not offer " + iface);
  std::string word = shortInterface(iface);
  auto value = [](GVariant* v) { return reply(g_variant_new("(v)", v)); };
  auto text = [&](const std::string& s) { return value(g_variant_new_string(s.c_str())); };
  auto number = [&](double d) { return value(g_variant_new_double(d)); };
  auto integer = [&](size_t i) { return value(g_variant_new_int32(static_cast<gint32>(i))); };
  if (word == "Accessible") {
    if (name == "Name") return text(o.name);
    if (name == "Description") return text(o.description);
    // The root names the registry as its parent. Other objects report linkParent if it is set,
    // which lets the parent link disagree with the tree that childrenOf walks.
    if (name == "Parent")
      return value(o.path == kRoot ? g_variant_new("(so)", kRegistry, kRoot) : ref(o.linkParent.value_or(o.parent)));
    if (name == "ChildCount") return integer(childrenOf(o.path).size());
    if (name == "Locale") return text("en_US.UTF-8");
    if (name == "AccessibleId") return text(o.accessibleId);
    if (name == "HelpText") return text("");
  } else if (word == "Action") {
    if (name == "NActions") return integer(o.actions.size());
  } else if (word == "Text") {
    if (name == "CharacterCount") return integer(static_cast<size_t>(lengthOf(o.text)));
    if (name == "CaretOffset") return integer(0);
  } else if (word == "Value") {
    if (name == "CurrentValue") return number(o.value);
    if (name == "MinimumValue") return number(o.minimum);
    if (name == "MaximumValue") return number(o.maximum);
    if (name == "MinimumIncrement") return number(o.increment);
    if (name == "Text") return text("");
  } else if (word == "Selection" && name == "NSelectedChildren") {
    auto children = childrenOf(o.path);
    return integer(static_cast<size_t>(
        std::count_if(children.begin(), children.end(), [](auto* c) { return c->has(state::kSelected); })));
  } else if (word == "Application") {
    if (name == "ToolkitName") return text("fake");
    if (name == "Version" || name == "AtspiVersion") return text("2.1");
    if (name == "Id") return integer(1);
  }
  return fail(kUnknownProperty, "no property " + word + "." + name);
}

// The checks run from general to specific: interface offered, property writable, type right. Only
// CurrentValue of Value can be written, and any other name is answered as read-only. The reply
// does not wait for the write, so a read straight afterwards may still return the old number.
FakeAnswer FakeApplication::setProperty(FakeObject& o, const std::string& iface, const std::string& name,
                                                 GVariant* v) {
  auto offered = interfacesOf(o);
  if (std::find(offered.begin(), offered.end(), iface) == offered.end())
    return fail(options_.missingInterfaceError, "the object does not offer " + iface);
  if (shortInterface(iface) != "Value" || name != "CurrentValue") return fail(kReadOnly, name);
  if (!g_variant_is_of_type(v, G_VARIANT_TYPE_DOUBLE)) return fail(kInvalidArgs, "CurrentValue is a double");
  afterLag([this, path = o.path, target = g_variant_get_double(v)] { find(path)->value = target; });
  return reply(g_variant_new("()"));
}

// Drops the write, runs it at once, or hands it to later_ with the lag, depending on the options.
// Callers report success in all three cases. The writes capture `this`, so the FakeApplication
// must outlive any that are still pending.
void FakeApplication::afterLag(std::function<void()> write) {
  if (!options_.writesTakeEffect) return;
  if (options_.writeLagMs <= 0) return write();
  later_(options_.writeLagMs, std::move(write));
}

// Builds the GetItems list in one walk over the tree. Each item holds the object, application and
// parent references, index, child count, interfaces, name, role, description and states, in the
// order the signature demands.
GVariant* FakeApplication::cacheItems() {
  GVariantBuilder items;
  g_variant_builder_init(&items, G_VARIANT_TYPE("a((so)(so)(so)iiassusau)"));
  // Tree order from the root; the children of objects that manage their
  // descendants are left out, as GTK leaves them, and so are the objects
  // below options_.uncachedBelow.
  std::vector<FakeObject*> stack = {find(kRoot)};
  while (!stack.empty()) {
    FakeObject* o = stack.back();
    stack.pop_back();
    auto children = childrenOf(o->path);
    // Only objects strictly below the given path are skipped. The object at that path is still
    // listed, and its child count still includes the children that are missing from the list.
    if (!options_.uncachedBelow.empty() && isBelow(*o, options_.uncachedBelow)) continue;
    auto siblings = childrenOf(o->parent);
    auto at = std::find(siblings.begin(), siblings.end(), o);
    // cacheParent and cacheIndex replace the values taken from the tree, so the cache can be made
    // to contradict what the live calls return.
    std::string parent = o->cacheParent.value_or(o->parent);
    gint32 index = o->cacheIndex.value_or(at == siblings.end() ? -1 : static_cast<gint32>(at - siblings.begin()));
    GVariantBuilder names;
    g_variant_builder_init(&names, G_VARIANT_TYPE("as"));
    for (const auto& n : interfacesOf(*o)) g_variant_builder_add(&names, "s", n.c_str());
    g_variant_builder_add(&items, "(@(so)@(so)@(so)iias@sus@au)", ref(o->path), ref(kRoot),
                          o->path == kRoot ? g_variant_new("(so)", kRegistry, kRoot) : ref(parent), index,
                          static_cast<gint32>(children.size()), &names, g_variant_new_string(o->name.c_str()),
                          o->role, o->description.c_str(), stateWords(bitsOf(o->states)));
    // The object itself has been added by now, with its full child count; only its descendants are
    // skipped.
    if (o->has(state::kManagesDescendants)) continue;
    // Pushing in reverse makes the first child come off the stack first. For children A and B, B
    // is pushed and then A, so A and everything under it is listed before B.
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
  return g_variant_builder_end(&items);
}

// Climbs the parent links and compares each with the ancestor, so an object is not below itself.
// The climb ends at an empty parent or at a parent path that is not in the tree.
bool FakeApplication::isBelow(const FakeObject& object, const std::string& ancestor) const {
  for (const FakeObject* o = &object; o && !o->parent.empty(); o = find(o->parent))
    if (o->parent == ancestor) return true;
  return false;
}

// Evaluates a Collection match rule against all descendants of `root`, not including `root`
// itself. The rule is first decoded into plain vectors, then the tree is walked, and finally the
// hits are ordered and cut to the requested count.
GVariant* FakeApplication::matches(const FakeObject& root, GVariant* rule, uint32_t sortBy, int32_t count) {
  GVariant *statesValue, *attributesValue, *rolesValue, *interfacesValue;
  gint32 stateMatch, attributeMatch, roleMatch, interfaceMatch;
  gboolean invert;
  g_variant_get(rule, "(@aii@a{ss}i@aii@asib)", &statesValue, &stateMatch, &attributesValue, &attributeMatch,
                &rolesValue, &roleMatch, &interfacesValue, &interfaceMatch, &invert);
  // Turns a bit set back into numbers, the reverse of stateWords: bit b of word k stands for k *
  // 32 + b. The words 0 and 2 give 33, and role 45 arrives as bit 13 of the second word. The words
  // come as signed integers and are cast before shifting, so a set top bit is not smeared over the
  // others.
  auto bits = [](GVariant* words) {
    std::vector<uint32_t> set;
    gsize n = 0;
    const auto* w = static_cast<const gint32*>(g_variant_get_fixed_array(words, &n, sizeof(gint32)));
    for (gsize k = 0; k < n; ++k)
      for (uint32_t bit = 0; bit < 32; ++bit)
        if ((static_cast<uint32_t>(w[k]) >> bit) & 1) set.push_back(static_cast<uint32_t>(k * 32 + bit));
    return set;
  };
  std::vector<uint32_t> states = bits(statesValue), roles = bits(rolesValue);
  std::vector<std::pair<std::string, std::string>> attributes;
  GVariantIter iter;
  g_variant_iter_init(&iter, attributesValue);
  const char *key, *val;
  while (g_variant_iter_next(&iter, "{&s&s}", &key, &val)) attributes.emplace_back(key, val);
  std::vector<std::string> interfaces;
  g_variant_iter_init(&iter, interfacesValue);
  const char* name;
  while (g_variant_iter_next(&iter, "&s", &name)) interfaces.push_back(shortInterface(name));
  // Each "@" above returned a new reference. They can be released here because the numbers and
  // strings have been copied into the vectors, and the matching below no longer reads from the
  // variants.
  for (GVariant* v : {statesValue, attributesValue, rolesValue, interfacesValue}) g_variant_unref(v);

  // All four criteria must hold, and the inversion applies to their combined result, not to each
  // one. An object has a single role, so asking for all of two different roles matches nothing,
  // while asking for any of them works as a list of alternatives.
  auto matching = [&](const FakeObject& o) {
    bool match =
        matchType(stateMatch, states.size(), [&](size_t k) { return o.has(states[k]); }) &&
        matchType(roleMatch, roles.size(), [&](size_t k) { return o.role == roles[k]; }) &&
        matchType(attributeMatch, attributes.size(),
                  [&](size_t k) {
                    // An attribute counts only if the key exists and its value is exactly equal.
                    auto it = o.attributes.find(attributes[k].first);
                    return it != o.attributes.end() && it->second == attributes[k].second;
                  }) &&
        matchType(interfaceMatch, interfaces.size(), [&](size_t k) {
          auto offered = interfacesOf(o);
          return std::any_of(offered.begin(), offered.end(),
                             [&](const std::string& n) { return shortInterface(n) == interfaces[k]; });
        });
    return invert ? !match : match;
  };
  std::vector<std::string> found;
  std::vector<FakeObject*> stack;
  // Starting from the children keeps `root` out of the result. The walk has the same parent-first
  // order as cacheItems, but it does go into objects that manage their descendants.
  auto below = childrenOf(root.path);
  for (auto it = below.rbegin(); it != below.rend(); ++it) stack.push_back(*it);
  while (!stack.empty()) {
    FakeObject* o = stack.back();
    stack.pop_back();
    if (matching(*o)) found.push_back(o->path);
    auto children = childrenOf(o->path);
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
  constexpr uint32_t kReverseCanonical = 4;
  // Reversal has to come before the cut: for hits A, B, C and a count of 2, the reversed request
  // returns C and B, not B and A. Other sort values keep the tree order.
  if (sortBy == kReverseCanonical) std::reverse(found.begin(), found.end());
  // A count of zero or less means no limit. The test for a positive count also keeps a negative
  // one from turning into a huge size in the cast.
  if (count > 0 && found.size() > static_cast<size_t>(count)) found.resize(static_cast<size_t>(count));
  GVariantBuilder list;
  g_variant_builder_init(&list, G_VARIANT_TYPE("a(so)"));
  for (const auto& path : found) g_variant_builder_add_value(&list, ref(path));
  return g_variant_builder_end(&list);
}

}  // namespace handrel::testing::fake
