#include "platform/linux/atspi/match_rule.h"

namespace handrel::linux_desktop {
namespace {

// A set of small numbers as the rule's bit words (number k is bit k % 32 of
// word k / 32), `words` words long.
GVariant* bitWords(const std::vector<uint32_t>& numbers, size_t words) {
  std::vector<uint32_t> bits(words, 0);
  for (uint32_t n : numbers)
    if (n / 32 < words) bits[n / 32] |= uint32_t{1} << (n % 32);
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("ai"));
  for (uint32_t word : bits) g_variant_builder_add(&builder, "i", static_cast<gint32>(word));
  return g_variant_builder_end(&builder);
}

// Collection's match types. An empty list matches every object under
// "all"; under "any" it would match none.
constexpr gint32 kMatchAll = 1, kMatchAny = 2;
constexpr guint32 kSortCanonical = 1;

}  // namespace

Call matchesCall(const ObjectRef& root, const std::string& destination, const MatchRule& rule, int32_t count) {
  GVariantBuilder attributes;
  g_variant_builder_init(&attributes, G_VARIANT_TYPE("a{ss}"));
  GVariantBuilder interfaces;
  g_variant_builder_init(&interfaces, G_VARIANT_TYPE("as"));
  if (rule.interface) g_variant_builder_add(&interfaces, "s", rule.interface);
  GVariant* parameters =
      g_variant_new("((@aiia{ss}i@aiiasib)uib)", bitWords(rule.allStates, 2), kMatchAll, &attributes, kMatchAll,
                    bitWords(rule.anyRoles, 4), rule.anyRoles.empty() ? kMatchAll : kMatchAny, &interfaces,
                    kMatchAll, FALSE, kSortCanonical, count, TRUE);
  return objectCall(root, destination, "org.a11y.atspi.Collection", "GetMatches", parameters);
}

}  // namespace handrel::linux_desktop
