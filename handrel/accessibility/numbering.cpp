/*
 * Turns the numbers given to callers back into elements, and checks which process an element
 * belongs to.
 */
#include "accessibility/numbering.h"

#include "common/attributes.h"
#include "wire/errors.h"

namespace handrel {
namespace {

// Valid numbers run from 0 to size - 1, so an empty list refuses every number. The caller passes
// the error maker for its own list, which is called only on failure.
const platform::ElementRef& resolve(const std::vector<platform::ElementRef>& list, int64_t number,
                                    HelperError (*stale)()) {
  if (number < 0 || static_cast<uint64_t>(number) >= list.size()) throw stale();
  return list[static_cast<size_t>(number)];
}

}  // namespace

platform::ElementRef snapshotElement(const HelperState& state, int64_t index) {
  return resolve(state.snapshot, index, errors::staleObservation);
}

// Returns its own reference, not one into the list, so it outlasts a replacement of `found`.
platform::ElementRef foundElement(const HelperState& state, int64_t h) {
  return resolve(state.found, h, errors::staleSearch);
}

void requireOwner(platform::Accessibility& ax, const platform::ElementRef& element, int32_t pid) {
  if (ax::ownerPid(ax, element) != pid) throw errors::notAllowed();
}

}  // namespace handrel
