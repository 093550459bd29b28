// The clock that paces the counted pauses. The show uses the monotonic clock; tests put a fake
// one in its place.
#pragma once

#include <chrono>
#include <functional>

namespace bbs {

using Nanoseconds = std::chrono::nanoseconds;

struct PacingClock {
  std::function<Nanoseconds()> now;
  // Sleeps until `deadline` on the same clock. May return early when a signal arrives.
  std::function<void(Nanoseconds deadline)> sleep_until;
};

// CLOCK_MONOTONIC, slept on with absolute deadlines.
PacingClock monotonic_clock();

}  // namespace bbs
