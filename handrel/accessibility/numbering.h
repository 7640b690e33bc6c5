#pragma once
// Element numbering: observation numbers ("i", "index") are indexes into
// `snapshot`, search numbers ("h") into `found`. A number is stale when it
// is out of its list's range; there is no other staleness test.

#include <cstdint>

#include "globals.h"

namespace handrel {

// The element with this observation number; throws HelperError
// "stale_element" with the observation message when it is out of range.
platform::ElementRef snapshotElement(const HelperState& state, int64_t index);

// The element with this search number; throws HelperError "stale_element"
// with the search message when it is out of range.
platform::ElementRef foundElement(const HelperState& state, int64_t h);

// Throws HelperError "not_allowed" when the element's owning process (0 when
// it cannot be read) is not pid.
void requireOwner(platform::Accessibility& ax, const platform::ElementRef& element, int32_t pid);

}  // namespace handrel
