/*
 * Reads and performs an object's actions over D-Bus. A name's position in the list from
 * readActionNames is the index doAction sends back, so the list keeps a slot for each name read,
 * even an empty one.
 */
#include "platform/linux/atspi/object_actions.h"

#include <algorithm>

namespace handrel::linux_desktop {

using platform::AxError;

namespace {
constexpr const char* kAction = "org.a11y.atspi.Action";
constexpr int kMostActions = 64;  // more is a toolkit's error: the rest are not read
}  // namespace

platform::AxResult<std::vector<std::string>> readActionNames(const Route& route, const ObjectRef& object,
                                                             uint32_t interfaces, int timeoutMs) {
  if (!(interfaces & iface::kAction)) return {AxError::Success, {}};
  Reply count = callSync(route.connection.get(), propertyGet(object, route.destination, kAction, "NActions"),
                         timeoutMs);
  if (!count.ok()) return {count.error, {}};
  Variant n = firstChild(count);
  if (!n || !g_variant_is_of_type(n.get(), G_VARIANT_TYPE_INT32)) return {AxError::Failure, {}};
  // A count of 100 is read as 64. Zero or less adds no calls and gives an empty list with Success.
  int actions = std::min(g_variant_get_int32(n.get()), kMostActions);
  CallBatch batch(route.connection.get());
  for (int k = 0; k < actions; ++k)
    batch.add(objectCall(object, route.destination, kAction, "GetName", g_variant_new("(i)", k)));
  std::vector<std::string> names;
  for (const Reply& reply : batch.run(timeoutMs)) {
    // One failed name fails the whole list, since leaving it out would shift the indexes after it.
    if (!reply.ok()) return {reply.error, {}};
    names.push_back(readString(firstChild(reply).get()).value_or(""));
  }
  return {AxError::Success, std::move(names)};
}

AxError doAction(const Route& route, const ObjectRef& object, int index, int timeoutMs) {
  Reply done = callSync(route.connection.get(),
                        objectCall(object, route.destination, kAction, "DoAction", g_variant_new("(i)", index)),
                        timeoutMs);
  if (!done.ok()) return done.error;
  Variant v = firstChild(done);
  // Only an explicit false counts as a refusal; a successful reply with no value or another type
  // is taken as accepted.
  bool accepted = !v || !g_variant_is_of_type(v.get(), G_VARIANT_TYPE_BOOLEAN) || g_variant_get_boolean(v.get());
  return accepted ? AxError::Success : AxError::Failure;
}

}  // namespace handrel::linux_desktop
