// A pacing clock that never waits: sleeping moves its time straight to the deadline.
#pragma once

#include <memory>

#include "show/pacing_clock.h"

namespace bbs::testing {

struct FakeClock {
  std::shared_ptr<Nanoseconds> time = std::make_shared<Nanoseconds>(0);

  PacingClock clock() const {
    auto t = time;
    return PacingClock{[t] { return *t; },
                       [t](Nanoseconds deadline) {
                         if (deadline > *t) *t = deadline;
                       }};
  }
};

}  // namespace bbs::testing
