#include "show/pause.h"

#include <csignal>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/fake_clock.h"
#include "support/redirected_host.h"
#include "support/vterm_screen.h"
#include "terminal/headless_host.h"

namespace bbs {
namespace {

struct PauseFixture : ::testing::Test {
  HeadlessHost host;  // no terminal: the updates go into a string
  TextConsole console{host};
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

TEST(PauseOnATerminal, AResizeInTheMiddleOfAPauseRedrawsTheWholePageAtOnce) {
  testing::RedirectedHost redirected;
  TextConsole console{redirected.host};
  console.page().at(12, 40) = Cell{'*', 0x1E};

  // The window changes size while the pause sleeps through its third slice; what the screen
  // has received is noted at every sleep.
  testing::FakeClock fake;
  std::vector<std::string> output_at_sleep;
  PacingClock clock = fake.clock();
  clock.sleep_until = [&, sleep = clock.sleep_until](Nanoseconds deadline) {
    output_at_sleep.push_back(redirected.output());
    if (output_at_sleep.size() == 3) raise(SIGWINCH);
    sleep(deadline);
  };
  Pacer pacer{clock};
  pause(console, pacer, 500.0f);

  auto erases = [](const std::string& bytes) {
    std::size_t count = 0;
    for (std::size_t at = bytes.find("\x1b[2J"); at != std::string::npos;
         at = bytes.find("\x1b[2J", at + 1)) {
      ++count;
    }
    return count;
  };
  ASSERT_GE(output_at_sleep.size(), 4u);
  EXPECT_EQ(erases(output_at_sleep[2]), 1u) << "only the first update so far";
  EXPECT_EQ(erases(output_at_sleep[3]), 2u) << "redrawn by the next slice";
  testing::EmulatedTerminal terminal(25, 80);
  terminal.feed(output_at_sleep[3].substr(output_at_sleep[3].rfind("\x1b[2J")));
  EXPECT_EQ(terminal.difference_from(console.page()), "");
}

}  // namespace
}  // namespace bbs
