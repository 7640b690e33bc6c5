/*
 * Unpacks the GVariants that arrive over D-Bus into plain values and builds the calls that ask for
 * them. Each reader checks for null and for the exact type signature first, because GLib's
 * unpacking functions require a format that matches the value. Strings are borrowed from the
 * variant while unpacking and copied into the result, so a result outlives its reply. The two call
 * builders take the path from the object but the destination from the caller.
 */
#include "platform/linux/atspi/atspi_object.h"

#include <climits>
#include <cstring>

#include "platform/linux/atspi/accessibility_bus.h"

namespace handrel::linux_desktop {

bool ObjectRef::isNull() const { return bus.empty() || path.empty() || path == kNullPath; }

namespace iface {
// Null or a value of another type gives 0, and names outside the table are skipped. An object that
// lists Action and Text gives 1 | 4 = 5.
uint32_t fromNames(GVariant* names) {
  uint32_t bits = 0;
  if (!names || !g_variant_is_of_type(names, G_VARIANT_TYPE_STRING_ARRAY)) return bits;
  struct Known {
    const char* name;
    uint32_t bit;
  };
  static const Known kKnown[] = {{"org.a11y.atspi.Action", kAction},
                                 {"org.a11y.atspi.Component", kComponent},
                                 {"org.a11y.atspi.Text", kText},
                                 {"org.a11y.atspi.EditableText", kEditableText},
                                 {"org.a11y.atspi.Value", kValue},
                                 {"org.a11y.atspi.Selection", kSelection},
                                 {"org.a11y.atspi.Collection", kCollection}};
  GVariantIter iter;
  g_variant_iter_init(&iter, names);
  const char* name;
  while (g_variant_iter_next(&iter, "&s", &name))
    for (const auto& known : kKnown)
      if (std::strcmp(name, known.name) == 0) bits |= known.bit;
  return bits;
}
}  // namespace iface

std::optional<ObjectRef> readRef(GVariant* value) {
  if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE("(so)"))) return std::nullopt;
  const char* bus;
  const char* path;
  g_variant_get(value, "(&s&o)", &bus, &path);
  return ObjectRef{bus, path};
}

std::vector<ObjectRef> readRefs(GVariant* value) {
  std::vector<ObjectRef> refs;
  if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE("a(so)"))) return refs;
  GVariantIter iter;
  g_variant_iter_init(&iter, value);
  const char* bus;
  const char* path;
  while (g_variant_iter_next(&iter, "(&s&o)", &bus, &path)) refs.push_back(ObjectRef{bus, path});
  return refs;
}

std::optional<StateSet> readStates(GVariant* value) {
  if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE("au"))) return std::nullopt;
  StateSet states;
  gsize n = 0;
  // The array points into the value's own data and needs no freeing, but it is valid only while
  // the value lives.
  const auto* words = static_cast<const guint32*>(g_variant_get_fixed_array(value, &n, sizeof(guint32)));
  if (n > 0) states.bits |= words[0];
  // The second word holds states 32 to 63, so state 39 is its bit 7. Missing words leave their
  // bits clear: an empty array gives an empty set, not nullopt.
  if (n > 1) states.bits |= static_cast<uint64_t>(words[1]) << 32;
  return states;
}

std::optional<Rect> readExtents(GVariant* value) {
  if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE("(iiii)"))) return std::nullopt;
  gint32 x, y, width, height;
  g_variant_get(value, "(iiii)", &x, &y, &width, &height);
  // GTK places objects that are not mapped at the most negative coordinate;
  // ATK answers -1 in every field when the toolkit cannot tell (a browser's
  // object before its page is laid out).
  if (x == INT_MIN || y == INT_MIN || width < 0 || height < 0) return std::nullopt;
  // A negative x or y alone is accepted; an answer of -1 in every field was rejected above by its
  // width and height. A zero size passes.
  return Rect{static_cast<double>(x), static_cast<double>(y), static_cast<double>(width), static_cast<double>(height)};
}

std::optional<std::string> readString(GVariant* value) {
  if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE_STRING)) return std::nullopt;
  return std::string(g_variant_get_string(value, nullptr));
}

std::optional<ObjectRef> labelledBy(const Reply& relationSet) {
  constexpr guint32 kRelationLabelledBy = 2;
  Variant relations = relationSet.ok() ? firstChild(relationSet) : nullptr;
  if (!relations || !g_variant_is_of_type(relations.get(), G_VARIANT_TYPE("a(ua(so))"))) return std::nullopt;
  GVariantIter iter;
  g_variant_iter_init(&iter, relations.get());
  guint32 type;
  GVariant* targets;
  while (g_variant_iter_next(&iter, "(u@a(so))", &type, &targets)) {
    // "@a(so)" hands out a new reference on each turn; the owner releases it, also on the early
    // return.
    Variant owned(targets);
    auto refs = readRefs(targets);
    // A labelling relation whose first target is missing or null is passed over, so a later one
    // can still answer.
    if (type == kRelationLabelledBy && !refs.empty() && !refs.front().isNull()) return refs.front();
  }
  return std::nullopt;
}

Call objectCall(const ObjectRef& object, const std::string& destination, const char* interface, const char* method,
                GVariant* parameters) {
  return Call{destination, object.path, interface, method, parameters};
}

Call propertyGet(const ObjectRef& object, const std::string& destination, const char* interface,
                 const char* property) {
  return Call{destination, object.path, "org.freedesktop.DBus.Properties", "Get",
              g_variant_new("(ss)", interface, property)};
}

}  // namespace handrel::linux_desktop
