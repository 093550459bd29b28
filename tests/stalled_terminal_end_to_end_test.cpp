// The real program with a terminal that stops taking its output: standard output a pipe of one
// page that the test reads only when it chooses, the keyboard the pseudo-terminal. However long
// the terminal takes nothing, the program answers a signal at once and never ends in the middle
// of its output.
#include <signal.h>

#include <chrono>
#include <iostream>
#include <ostream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "support/process_probe.h"
#include "support/pty_session.h"
#include "support/shipped_screens.h"
#include "support/show_directory.h"
#include "support/show_ending.h"

namespace bbs {
namespace {

using testing::PtySession;

testing::PtyOptions stalled_from_the_start(const std::filesystem::path& directory) {
  testing::PtyOptions options = testing::in_directory(directory);
  options.output_through_small_pipe = true;
  options.output_stalled_at_start = true;
  return options;
}

struct StalledSignal {
  int signal_number;
  const char* name;
  friend void PrintTo(const StalledSignal& c, std::ostream* os) { *os << c.name; }
};

class SignalWhileTheTerminalTakesNothing : public ::testing::TestWithParam<StalledSignal> {};

// Ten times the give-back's bound of 200 ms: a program that waits on a terminal taking nothing
// for seconds fails the wait, one slowed by a loaded machine does not.
constexpr std::chrono::seconds kWellPastTheGiveBackBound{2};

// One signal ends the program at once, by that signal. The bytes that would give the terminal
// back are not taken either, so they are given up after a short while; the keyboard's modes are
// restored all the same.
TEST_P(SignalWhileTheTerminalTakesNothing, OneSignalEndsTheProgramWithTheKeyboardGivenBack) {
  testing::ShowDirectory show;
  PtySession session(stalled_from_the_start(show.path()));
  ASSERT_TRUE(session.wait_until_output_stalled());
  EXPECT_FALSE(testing::same_modes(session.modes(), session.modes_before()));

  const auto sent = std::chrono::steady_clock::now();
  session.signal(GetParam().signal_number);
  EXPECT_TRUE(session.ended_within(kWellPastTheGiveBackBound));
  const auto took = std::chrono::steady_clock::now() - sent;
  const testing::ExitResult result = session.wait_for_exit();
  EXPECT_FALSE(result.exited);
  EXPECT_EQ(result.status, GetParam().signal_number);
  EXPECT_TRUE(testing::same_modes(session.modes(), session.modes_before()));
  // For the record only.
  std::cout << "ended " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
            << " ms after the signal\n";
}

INSTANTIATE_TEST_SUITE_P(TerminationSignals, SignalWhileTheTerminalTakesNothing,
                         ::testing::Values(StalledSignal{SIGTERM, "SIGTERM"},
                                           StalledSignal{SIGINT, "SIGINT"},
                                           StalledSignal{SIGQUIT, "SIGQUIT"},
                                           StalledSignal{SIGHUP, "SIGHUP"}),
                         [](const ::testing::TestParamInfo<StalledSignal>& info) {
                           return std::string(info.param.name);
                         });

// A stop and at once a continue while the terminal takes nothing: the continue comes while the
// program is still giving the terminal back for the stop (or before it has begun to), so the
// stop is never carried out, and once the terminal reads again the show plays on to the
// credits. Should the program stop after the continue, nothing would ever continue it again.
TEST(StalledTerminal, StopAndAtOnceContinueWhileItTakesNothingThenTheShowPlaysOn) {
  testing::ShowDirectory show;
  testing::PtyOptions options = stalled_from_the_start(show.path());
  options.under_job_control = true;
  PtySession session(options);
  ASSERT_TRUE(session.wait_until_output_stalled());
  const pid_t program = session.program_pid();
  session.signal(SIGTSTP);
  // A continue sent while the stop is still undelivered would only make the system drop the
  // stop: the continue follows the moment the program has taken it.
  const auto deadline = std::chrono::steady_clock::now() + testing::kGenerousTimeout;
  while (testing::signal_pending(program, SIGTSTP) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  session.signal(SIGCONT);
  session.resume_output();
  session.type("\r");
  testing::expect_credits_and_normal_end(session);
}

// Another program sharing the terminal's open file has made it non-blocking, and the terminal
// lags 2 s behind, then reads only while the program waits for it, so every update after a pause
// meets a full pipe: the program waits for room, as for any terminal slow to read (a write that
// finds no room is no terminal gone), and plays the whole show, giving the terminal back with
// its cursor shown. The terminal catches up once the marquee is under way, before the prompt is
// answered: the give-back waits for room only a short while, which a test slowed by a loaded
// machine could miss.
TEST(StalledTerminal, ANonBlockingTerminalThatLagsIsWaitedFor) {
  testing::ShowDirectory show;
  testing::PtyOptions options = stalled_from_the_start(show.path());
  options.output_non_blocking = true;
  options.output_read_only_when_waited_for = true;
  PtySession session(options);
  ASSERT_TRUE(session.wait_until_output_stalled());
  session.keep_reading_for(std::chrono::seconds(2));
  session.resume_output();
  ASSERT_TRUE(session.wait_for(testing::shows_marquee)) << session.screen().text();
  session.catch_up();
  session.type("\r");
  testing::expect_credits_and_normal_end(session);
  EXPECT_TRUE(session.screen().cursor_visible());
}

}  // namespace
}  // namespace bbs
