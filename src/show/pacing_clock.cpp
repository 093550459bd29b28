/*
 * Wraps the system's monotonic clock as two functions on one time base, so that a deadline
 * reckoned from now can be slept on directly and resetting the wall clock does not shift it.
 */
#include "show/pacing_clock.h"

#include <ctime>

namespace bbs {

PacingClock monotonic_clock() {
  return PacingClock{
      [] {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        return Nanoseconds(static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec);
      },
      [](Nanoseconds deadline) {
        const long long ns = deadline.count();
        const timespec until{static_cast<time_t>(ns / 1'000'000'000LL),
                             static_cast<long>(ns % 1'000'000'000LL)};
        // A deadline already past returns at once.
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr);
      },
  };
}

}  // namespace bbs
