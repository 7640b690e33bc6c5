/*
 * Sends GetMatches rules to the toolkit and builds object data from nothing but the path lists
 * that come back. The order comes from one rule without conditions. The facts come from a batch in
 * which each answer adds one bit or flag to the entries of the paths it lists. Both readers go
 * through the same reply parser, which drops paths on other buses.
 */
#include "platform/linux/atspi/tree_matches.h"

#include "platform/linux/atspi/match_rule.h"

namespace handrel::linux_desktop {
namespace {

using platform::AxError;

constexpr uint32_t kRoleBits = 7;

// The paths of a GetMatches reply that lie on `bus`.
template <typename Each>
bool eachPath(const Reply& reply, const std::string& bus, Each each) {
  Variant list = reply.ok() ? firstChild(reply) : nullptr;
  // An empty list still counts as success; only a failed call or a reply of another shape gives
  // false.
  if (!list || !g_variant_is_of_type(list.get(), G_VARIANT_TYPE("a(so)"))) return false;
  GVariantIter iter;
  g_variant_iter_init(&iter, list.get());
  // Both strings point into the list, so `each` must copy the path if it keeps it.
  const char *name, *path;
  while (g_variant_iter_next(&iter, "(&s&o)", &name, &path))
    if (bus == name) each(path);
  return true;
}

}  // namespace

TreeOrder readTreeOrder(const Route& route, const ObjectRef& root, int32_t limit, int timeoutMs) {
  TreeOrder order;
  Reply reply = callSync(route.connection.get(), matchesCall(root, route.destination, MatchRule{}, limit), timeoutMs);
  order.error = reply.error;
  // A failed call keeps its own error; only an answer of the wrong type becomes Failure.
  if (!eachPath(reply, root.bus, [&](const char* path) { order.paths.emplace_back(path); }) && reply.ok())
    order.error = AxError::Failure;
  return order;
}

std::optional<std::unordered_map<std::string, MatchedFacts>> readMatchedFacts(const Route& route,
                                                                              const ObjectRef& root, int32_t limit,
                                                                              bool shown, uint32_t interfaces,
                                                                              int timeoutMs) {
  CallBatch batch(route.connection.get());
  const std::string& d = route.destination;
  // These calls go in first, so that replies[bit] below belongs to the same bit.
  for (uint32_t bit = 0; bit < kRoleBits; ++bit) {
    MatchRule rule;
    // Each rule names the 64 roles with this bit set. Role 42 (binary 101010) is listed by the
    // rules for bits 1, 3 and 5, which add up to 2 + 8 + 32 = 42.
    for (uint32_t r = 0; r < (uint32_t{1} << kRoleBits); ++r)
      if ((r >> bit) & 1) rule.anyRoles.push_back(r);
    batch.add(matchesCall(root, d, rule, limit));
  }
  std::optional<size_t> showing;
  if (shown) showing = batch.add(matchesCall(root, d, MatchRule{.allStates = {state::kShowing}}, limit));
  struct Asked {
    uint32_t bit;
    const char* word;
  };
  std::vector<std::pair<Asked, size_t>> asked;
  for (Asked a : {Asked{iface::kComponent, "Component"}, Asked{iface::kText, "Text"}, Asked{iface::kValue, "Value"}})
    if (interfaces & a.bit) asked.emplace_back(a, batch.add(matchesCall(root, d, MatchRule{.interface = a.word}, limit)));
  auto replies = batch.run(timeoutMs);

  std::unordered_map<std::string, MatchedFacts> facts;
  bool complete = true;
  for (uint32_t bit = 0; bit < kRoleBits; ++bit)
    complete &= eachPath(replies[bit], root.bus, [&](const char* path) { facts[path].role |= uint32_t{1} << bit; });
  if (showing) complete &= eachPath(replies[*showing], root.bus, [&](const char* path) { facts[path].shown = true; });
  for (const auto& [a, at] : asked)
    complete &= eachPath(replies[at], root.bus, [&](const char* path) { facts[path].interfaces |= a.bit; });
  // A partial result would mislead: without the answer for bit 3, role 42 would read as 34.
  if (!complete) return std::nullopt;
  return facts;
}

}  // namespace handrel::linux_desktop
