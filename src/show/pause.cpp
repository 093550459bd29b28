#include "show/pause.h"

namespace bbs {

volatile float pause_count = 0.0f;

namespace {

// A schedule further behind than this (the prompt, a stopped process) starts again from now.
constexpr Nanoseconds kLateness{20'000'000};

}  // namespace

void pause(TextConsole& console, Pacer& pacer, float limit) {
  present(console);
  handle_host_events(console);
  const Nanoseconds now = time_now(console);
  Nanoseconds start = pacer.schedule_end;
  if (!pacer.on_schedule || now - start > kLateness) start = now;

  std::uint64_t steps = 0;
  pause_count = 1.0f;
  while (pause_count <= limit) {
    pause_count = pause_count + 1.0f;
    ++steps;
  }
  const Nanoseconds end = start + static_cast<long long>(steps) * kStepDuration;
  if (steps > 0) sleep_until(console, end);
  pacer.steps_counted += steps;
  pacer.schedule_end = end;
  pacer.on_schedule = true;
}

}  // namespace bbs
