#pragma once
// Timing of a benchmark step: the best of three warm runs, in seconds.

#include <algorithm>
#include <chrono>
#include <functional>

inline double BestOfThreeSeconds(const std::function<void()>& f)
{
  double best = 1e9;
  for (int i = 0; i < 3; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const auto t1 = std::chrono::steady_clock::now();
    best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
  }
  return best;
}
