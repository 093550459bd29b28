// The load table's figures from what every caller saw, and the split of the processors between
// the calls and the callers that time them.
#pragma once

#include <optional>
#include <vector>

#include "arrival.h"

namespace bbs::bench {

// One caller: what its arrival detector logged, when it began to connect and, where its call's
// report matched it, when its program was exec'd.
struct CallerSeen {
  const ArrivalLog* log = nullptr;
  Clock connect_started{};
  std::optional<Clock> exec_at;
};

struct LoadFigures {
  int callers = 0;
  int complete = 0;  // saw the picture, every frame and the credits
  // Each frame against the schedule anchored at its own caller's picture arrival.
  double largest_deviation_ms = 0;
  double p99_deviation_ms = 0;
  int callers_late = 0;  // callers with a frame more than 10 ms off
  // A caller's offset is the median of its frames' deviations: all of them are moved by as much
  // when its picture was read early or late, or when its program started its schedule again
  // after a late wake-up. The jitter is what is left around it.
  double largest_offset_ms = 0;  // the one farthest from 0, with its sign (late is positive)
  double largest_jitter_ms = 0;
  double p99_jitter_ms = 0;
  double largest_length_error_pct = 0;  // picture to credits against the nominal show length
  double slowest_first_page_ms = 0;     // connect to the picture's arrival
  double median_exec_to_first_page_ms = 0;
  double largest_exec_to_first_page_ms = 0;
};

LoadFigures load_figures(const std::vector<CallerSeen>& callers);

// The processors the calls (with their socket manager) run on and those the callers' harness
// runs on. `calls_wanted` processors go to the calls, the rest to the harness; with 0, where
// there are 6 or more, `harness_wanted` of them (0: a third, at least 2) go to the harness and
// the rest to the calls. Where there are too few to split, both get all of them.
struct CoreSplit {
  std::vector<int> calls;
  std::vector<int> harness;
  bool apart = false;
};
CoreSplit split_cores(const std::vector<int>& allowed, int calls_wanted, int harness_wanted = 0);

}  // namespace bbs::bench
