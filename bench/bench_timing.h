#pragma once
// Wall-clock timing shared by the benchmark programs: milliseconds since a
// moment, and the median of repeated runs.

#include <algorithm>
#include <chrono>
#include <vector>

namespace bench {

using Steady = std::chrono::steady_clock;

inline double millisSince(Steady::time_point start) {
  return std::chrono::duration<double, std::milli>(Steady::now() - start).count();
}

template <typename F>
double medianMillis(int reps, F&& run) {
  std::vector<double> times;
  for (int k = 0; k < reps; ++k) {
    auto start = Steady::now();
    run();
    times.push_back(millisSince(start));
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace bench
