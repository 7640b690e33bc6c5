#pragma once
// How long the user has left the keyboard and mouse alone, from the hardware
// input state.

#include <vector>

#include "globals.h"

namespace handrel::input {

// Seconds since the most recent event of any of the types (the smallest of
// the per-type answers; +infinity for an empty list).
double since(Context& context, const std::vector<int>& types);

// {"key": key down, "press": mouse downs and the wheel, "move": drags, mouse
// ups, key up and modifier changes}, each in seconds. Plain pointer moves
// count in none of them.
Json hidIdle(Context& context);

}  // namespace handrel::input
