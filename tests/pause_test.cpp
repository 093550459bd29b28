#include "show/pause.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/event_wait.h"
#include "host/headless_host.h"
#include "render/screen_output.h"
#include "support/fake_clock.h"
#include "support/redirected_host.h"
#include "support/signal_handlers.h"
#include "support/vterm_screen.h"

namespace bbs {
namespace {

struct PauseFixture : ::testing::Test {
  HeadlessHost host;  // no terminal: the updates go into a string
  TextConsole console{host};
  testing::FakeClock fake;
  Pacer pacer;
  PauseFixture() { host.clock = fake.clock(); }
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

// However long the pause, the process sleeps once, to the moment its last step is due; a pause
// of no steps does not sleep at all.
TEST_F(PauseFixture, SleepsOnceUntilItsLastStepIsDue) {
  Nanoseconds due{0};
  for (const float limit : {5000.0f, 500.0f, 0.0f, 1.0f, 2000.0f, 1500.0f}) {
    SCOPED_TRACE(limit);
    const std::size_t sleeps_before = fake.sleeps().size();
    pause(console, pacer, limit);
    due += static_cast<long long>(limit) * kStepDuration;
    ASSERT_EQ(fake.sleeps().size(), sleeps_before + (limit >= 1.0f ? 1 : 0));
    if (limit >= 1.0f) {
      EXPECT_EQ(fake.sleeps().back(), due);
    }
    EXPECT_EQ(fake.now(), due);
  }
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

// The wait itself: a signal ends it at once, whenever it comes: before the wait begins (while
// the program was busy just before it), as it begins, in the middle of the sleep or a
// nanosecond before the deadline. It does not sleep on after the signal.
TEST(OneWait, ASignalEndsItAtOnceWheneverItComes) {
  const testing::InstalledSignalHandlers handlers;
  const Nanoseconds deadline{80'000'000};
  const Nanoseconds before_the_wait{-1};
  for (const Nanoseconds moment :
       {before_the_wait, Nanoseconds(0), deadline / 2, deadline - Nanoseconds(1)}) {
    SCOPED_TRACE(moment.count());
    testing::FakeClock fake;
    if (moment == before_the_wait) {
      raise(SIGWINCH);
    } else {
      fake.at(moment, [] { raise(SIGWINCH); });
      fake.at(moment, [] { ADD_FAILURE() << "slept on after the signal"; });
    }
    const WokenBy woken = wait_for_events(fake.clock(), WaitFor{.deadline = deadline});
    EXPECT_TRUE(woken.signal);
    EXPECT_FALSE(woken.deadline);
    EXPECT_EQ(fake.now(), std::max(moment, Nanoseconds(0)));
    EXPECT_EQ(fake.sleeps().size(), moment == before_the_wait ? 0u : 1u);
    EXPECT_TRUE(take_resize_request());
  }
}

// The blocking call failing (for want of memory, say) is no deadline come: a pause would end
// early. The wait tries again and ends when the clock reaches its deadline.
TEST(OneWait, AFailedBlockingCallIsNoDeadlineReached) {
  Nanoseconds time{0};
  int blocked = 0;
  const WaitClock clock{[&] { return time; },
                        [&](std::span<pollfd>, std::optional<Nanoseconds> deadline) {
                          if (blocked++ == 0) {
                            errno = ENOMEM;
                            return -1;
                          }
                          time = *deadline;
                          return 0;
                        }};
  const WokenBy woken = wait_for_events(clock, WaitFor{.deadline = Nanoseconds(1'000'000)});
  EXPECT_TRUE(woken.deadline);
  EXPECT_EQ(time, Nanoseconds(1'000'000));
  EXPECT_EQ(blocked, 2);
}

// A resize in the middle of a pause's sleep: the whole page is redrawn at once, then the pause
// sleeps on to the same end.
TEST(PauseOnATerminal, AResizeWhileItSleepsRedrawsTheWholePageAtOnceThenSleepsOnToTheSameEnd) {
  testing::RedirectedHost redirected;
  TextConsole console{redirected.host};
  console.page().at(12, 40) = Cell{'*', 0x1E};
  testing::FakeClock fake;
  redirected.host.core.clock = fake.clock();
  std::string output_at_resize;
  fake.at(500 * kStepDuration / 3, [&] {
    output_at_resize = redirected.output();
    raise(SIGWINCH);
  });
  Pacer pacer;
  pause(console, pacer, 500.0f);

  auto erases = [](const std::string& bytes) {
    std::size_t count = 0;
    for (std::size_t at = bytes.find("\x1b[2J"); at != std::string::npos;
         at = bytes.find("\x1b[2J", at + 1)) {
      ++count;
    }
    return count;
  };
  const std::string output = redirected.output();
  EXPECT_EQ(erases(output_at_resize), 1u) << "only the first update before the resize";
  EXPECT_EQ(erases(output), 2u) << "redrawn once after it";
  testing::EmulatedTerminal terminal(25, 80);
  terminal.feed(output);
  EXPECT_EQ(terminal.difference_from(console.page()), "");
  EXPECT_EQ(fake.sleeps(), (std::vector<Nanoseconds>{500 * kStepDuration, 500 * kStepDuration}));
  EXPECT_EQ(fake.now(), 500 * kStepDuration);
}

// A termination signal while a pause sleeps ends the program at once, by that signal, the
// terminal given back first. (Sleeping on after the signal would run the second planned event,
// which ends the process another way.)
TEST(PauseDeathTest, ATerminationSignalWhileItSleepsEndsTheProgramAtOnceByThatSignal) {
  for (const Nanoseconds moment :
       {Nanoseconds(0), 250 * kStepDuration, 500 * kStepDuration - Nanoseconds(1)}) {
    SCOPED_TRACE(moment.count());
    testing::RedirectedHost redirected;
    TextConsole console{redirected.host};
    testing::FakeClock fake;
    redirected.host.core.clock = fake.clock();
    fake.at(moment, [] { raise(SIGTERM); });
    fake.at(moment, [] { std::_Exit(3); });
    Pacer pacer;
    EXPECT_EXIT(
        {
          pause(console, pacer, 500.0f);
          std::_Exit(4);
        },
        ::testing::KilledBySignal(SIGTERM), "");
    const std::string output = redirected.output();
    EXPECT_TRUE(output.ends_with(
        give_back_sequence(TerminalFamily::xterm, console.cursor_row, console.cursor_column)))
        << "the terminal given back";
  }
}

}  // namespace
}  // namespace bbs
