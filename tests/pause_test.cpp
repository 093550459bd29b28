#include "show/pause.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "support/fake_clock.h"

namespace bbs {
namespace {

struct PauseFixture : ::testing::Test {
  TextConsole console;  // no terminal: nothing to draw
  testing::FakeClock fake;
  Pacer pacer{fake.clock()};
};

TEST_F(PauseFixture, CountsFromOneToTheLimit) {
  struct Case {
    float limit;
    float count_after;
    std::uint64_t steps;
  };
  for (const Case& c :
       {Case{1.0f, 2.0f, 1}, Case{0.0f, 1.0f, 0}, Case{-3.0f, 1.0f, 0}, Case{0.5f, 1.0f, 0},
        Case{5000.0f, 5001.0f, 5000}, Case{500.0f, 501.0f, 500}, Case{1.5f, 2.0f, 1}}) {
    SCOPED_TRACE(c.limit);
    const std::uint64_t before = pacer.steps_counted;
    pause(console, pacer, c.limit);
    EXPECT_EQ(pause_count, c.count_after);
    EXPECT_EQ(pacer.steps_counted - before, c.steps);
  }
}

TEST_F(PauseFixture, EachStepTakesItsShareOfTimeInSlicesOfAtMostFiveMilliseconds) {
  pause(console, pacer, 5000.0f);
  EXPECT_EQ(fake.now(), 5000 * kStepDuration);
  Nanoseconds previous{0};
  for (Nanoseconds deadline : fake.deadlines()) {
    EXPECT_GT(deadline, previous);
    EXPECT_LE(deadline - previous, Nanoseconds(5'000'000));
    previous = deadline;
  }
  EXPECT_EQ(fake.deadlines().back(), 5000 * kStepDuration);
}

TEST_F(PauseFixture, TimeSpentDrawingBetweenPausesDoesNotDrift) {
  for (int frame = 0; frame < 10; ++frame) {
    fake.advance(Nanoseconds(300'000));  // drawing the frame
    pause(console, pacer, 500.0f);
  }
  // The schedule goes on from where each pause ended, not from when the next one began: the
  // drawing time is absorbed (only the first frame's, before the schedule began, is added).
  EXPECT_EQ(fake.now(), Nanoseconds(300'000) + 10 * 500 * kStepDuration);
  EXPECT_EQ(pacer.schedule_end, fake.now());
}

TEST_F(PauseFixture, ALongWaitBetweenPausesStartsTheScheduleAgain) {
  pause(console, pacer, 500.0f);
  const Nanoseconds answered = fake.now() + Nanoseconds(3'000'000'000);  // the viewer at the prompt
  fake.advance(Nanoseconds(3'000'000'000));
  pause(console, pacer, 1500.0f);
  EXPECT_EQ(fake.now(), answered + 1500 * kStepDuration);
}

}  // namespace
}  // namespace bbs
