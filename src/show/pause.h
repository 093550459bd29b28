// The counted pause: every wait of the show but the prompt counts steps on one shared
// single-precision counter. Each step is paced to a fixed share of wall time, against absolute
// deadlines, so the show keeps its rhythm on any machine and the process stays idle meanwhile.
#pragma once

#include <cstdint>

#include "console/text_console.h"

namespace bbs {

// The one counter every pause counts on. 0 at start, 1.0 at the start of each pause, N + 1
// after a pause of limit N. Volatile: each step really loads, adds and stores it.
extern volatile float pause_count;

// The wall time of one step: a 500-count frame lasts 80 ms.
inline constexpr Nanoseconds kStepDuration{160'000};

// The pause limit that lasts `milliseconds`, to the nearest step: 80 ms is 500 steps.
constexpr float pause_count_for(int milliseconds) {
  const long long step_ns = kStepDuration.count();
  return static_cast<float>((milliseconds * 1'000'000LL + step_ns / 2) / step_ns);
}
static_assert(pause_count_for(80) == 500.0f && pause_count_for(800) == 5000.0f &&
              pause_count_for(240) == 1500.0f);

struct Pacer {
  // Where the schedule stands: the deadline the last pause ended on. The next pause goes on from
  // there, so the time spent drawing between pauses does not add up to drift.
  bool on_schedule = false;
  Nanoseconds schedule_end{0};
  std::uint64_t steps_counted = 0;  // every step of every pause, for the tests and the benchmark
};

// Counts from 1 to `limit`, then sleeps once, until the end its steps are due on the schedule.
// Brings the screen up to date first. The host may wake the sleep early (a resize, a signal): it
// is looked after and the sleep goes on to the same end. Reads no key.
void pause(TextConsole& console, Pacer& pacer, float limit);

}  // namespace bbs
