// A wait clock that never sleeps: a wait that would sleep moves the clock's time straight to its
// deadline, or to the moment of the next event the test has planned when that comes first, and
// runs the event there (a signal raised at that moment, a key typed). It keeps the deadline of
// every wait that would have slept.
#pragma once

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "host/event_wait.h"

namespace bbs::testing {

struct FakeClock {
  struct State {
    Nanoseconds time{0};
    std::vector<Nanoseconds> sleeps;  // each sleeping wait's deadline (max() for none)
    std::vector<std::pair<Nanoseconds, std::function<void()>>> planned;  // in order of time
  };
  std::shared_ptr<State> state = std::make_shared<State>();

  Nanoseconds now() const { return state->time; }
  // Time passing outside the waits (drawing, a viewer at the prompt).
  void advance(Nanoseconds by) const { state->time += by; }
  // The deadlines of the waits that slept, in order: one entry per time the process slept.
  const std::vector<Nanoseconds>& sleeps() const { return state->sleeps; }
  // Runs `event` when the clock reaches `moment` inside a wait.
  void at(Nanoseconds moment, std::function<void()> event) const {
    auto& planned = state->planned;
    const auto place = std::find_if(planned.begin(), planned.end(),
                                    [&](const auto& p) { return p.first > moment; });
    planned.insert(place, {moment, std::move(event)});
  }

  WaitClock clock() const {
    auto s = state;
    return WaitClock{
        [s] { return s->time; },
        [s](std::span<pollfd> watched, std::optional<Nanoseconds> deadline) {
          // What is ready already ends the wait without a sleep.
          const int ready = poll(watched.data(), watched.size(), 0);
          if (ready != 0) return ready;
          s->sleeps.push_back(deadline.value_or(Nanoseconds::max()));
          if (!s->planned.empty() && (!deadline || s->planned.front().first < *deadline)) {
            auto [moment, event] = std::move(s->planned.front());
            s->planned.erase(s->planned.begin());
            s->time = std::max(s->time, moment);
            event();
            return poll(watched.data(), watched.size(), 0);
          }
          if (!deadline) {
            std::fprintf(stderr, "a wait with no deadline and nothing planned would never end\n");
            std::abort();
          }
          s->time = std::max(s->time, *deadline);
          return 0;
        }};
  }
};

}  // namespace bbs::testing
