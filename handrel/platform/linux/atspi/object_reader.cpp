/*
 * Queues one call per wanted fact, runs them together and unpacks the replies into the facts. The
 * single calls and the parent lookup use the same route, object and timeout, but each costs a
 * round of its own, so facts needed together belong in one read.
 */
#include "platform/linux/atspi/object_reader.h"

namespace handrel::linux_desktop {

using platform::AxError;

AxError ObjectReader::read(uint32_t need, Facts& facts, std::vector<Call> extraCalls, std::vector<Reply>* extra) {
  CallBatch batch(route_.connection.get());
  const std::string& d = route_.destination;
  std::optional<size_t> role, states, interfaces, name, description, parent, index;
  // Each add gives the position of that call's reply in the batch. An empty optional means the
  // fact was not asked for.
  if (need & kRole) role = batch.add(objectCall(object_, d, kAccessibleInterface, "GetRole"));
  if (need & kStates) states = batch.add(objectCall(object_, d, kAccessibleInterface, "GetState"));
  if (need & kInterfaces) interfaces = batch.add(objectCall(object_, d, kAccessibleInterface, "GetInterfaces"));
  if (need & kName) name = batch.add(propertyGet(object_, d, kAccessibleInterface, "Name"));
  if (need & kDescription) description = batch.add(propertyGet(object_, d, kAccessibleInterface, "Description"));
  if (need & kParent) parent = batch.add(propertyGet(object_, d, kAccessibleInterface, "Parent"));
  if (need & kIndex) index = batch.add(objectCall(object_, d, kAccessibleInterface, "GetIndexInParent"));
  size_t firstExtra = batch.size();
  for (auto& call : extraCalls) batch.add(std::move(call));
  auto replies = batch.run(timeoutMs_);
  // The extra replies are moved out from firstExtra on, which leaves the facts' replies intact for
  // take below. Errors among the extras stay in their replies and do not affect the returned
  // error.
  if (extra) extra->assign(std::make_move_iterator(replies.begin() + static_cast<long>(firstExtra)),
                           std::make_move_iterator(replies.end()));
  AxError error = AxError::Success;
  auto take = [&](std::optional<size_t> at) -> Variant {
    if (!at) return nullptr;
    if (!replies[*at].ok()) {
      // The error kept is the first in the order of the take calls below. If states and name both
      // fail, the states' error is returned, and a good role is still stored.
      if (error == AxError::Success) error = replies[*at].error;
      return nullptr;
    }
    return firstChild(replies[*at]);
  };
  // A reply of another type leaves the field as the caller passed it in and is not reported as an
  // error.
  if (Variant v = take(role); v && g_variant_is_of_type(v.get(), G_VARIANT_TYPE_UINT32))
    facts.role = g_variant_get_uint32(v.get());
  // A reply that arrives but cannot be decoded replaces the old value with an empty one. A failed
  // call leaves the old value.
  if (Variant v = take(states)) facts.states = readStates(v.get()).value_or(StateSet{});
  if (Variant v = take(interfaces)) facts.interfaces = iface::fromNames(v.get());
  if (Variant v = take(name)) facts.name = readString(v.get()).value_or("");
  if (Variant v = take(description)) facts.description = readString(v.get()).value_or("");
  if (Variant v = take(parent)) facts.parent = readRef(v.get()).value_or(ObjectRef{});
  if (Variant v = take(index); v && g_variant_is_of_type(v.get(), G_VARIANT_TYPE_INT32))
    facts.indexInParent = g_variant_get_int32(v.get());
  return error;
}

Reply ObjectReader::call(const char* interface, const char* method, GVariant* parameters) {
  return callSync(route_.connection.get(), objectCall(object_, route_.destination, interface, method, parameters),
                  timeoutMs_);
}

Reply ObjectReader::property(const char* interface, const char* name) {
  return callSync(route_.connection.get(), propertyGet(object_, route_.destination, interface, name), timeoutMs_);
}

uint32_t ObjectReader::parentRole(const Facts& facts) {
  if (facts.parent.isNull()) return 0;
  Facts parent;
  // The error is dropped: on failure the role is the one a fresh Facts starts with.
  ObjectReader(route_, facts.parent, timeoutMs_).read(kRole, parent);
  return parent.role;
}

}  // namespace handrel::linux_desktop
