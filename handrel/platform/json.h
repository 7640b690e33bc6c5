#pragma once
// The one dynamic value type of handrel: requests, replies and the
// property-list-like dictionaries some platform services return (window
// information, bundle information dictionaries). Keeps booleans, integers and
// doubles apart; objects keep their insertion order.

#include <nlohmann/json.hpp>

namespace handrel {
using Json = nlohmann::ordered_json;
}
