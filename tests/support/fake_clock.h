// A pacing clock that never waits: sleeping moves its time straight to the deadline. It keeps
// the deadlines it was asked to sleep until.
#pragma once

#include <memory>
#include <vector>

#include "show/pacing_clock.h"

namespace bbs::testing {

struct FakeClock {
  struct State {
    Nanoseconds time{0};
    std::vector<Nanoseconds> deadlines;
  };
  std::shared_ptr<State> state = std::make_shared<State>();

  Nanoseconds now() const { return state->time; }
  // Time passing outside the pauses (drawing, a viewer at the prompt).
  void advance(Nanoseconds by) const { state->time += by; }
  const std::vector<Nanoseconds>& deadlines() const { return state->deadlines; }

  PacingClock clock() const {
    auto s = state;
    return PacingClock{[s] { return s->time; },
                       [s](Nanoseconds deadline) {
                         s->deadlines.push_back(deadline);
                         if (deadline > s->time) s->time = deadline;
                       }};
  }
};

}  // namespace bbs::testing
