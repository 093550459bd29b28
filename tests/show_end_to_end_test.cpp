// The real program in a pseudo-terminal: the whole show as a viewer sees it, and the terminal
// given back on every way out.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/error_locations.h"
#include "console/error_messages.h"
#include "console/program_end.h"
#include "support/marquee_pages.h"
#include "support/process_probe.h"
#include "support/pty_session.h"
#include "support/show_directory.h"
#include "support/show_ending.h"
#include "support/terminal_bytes.h"

namespace bbs {
namespace {

using testing::EmulatedTerminal;
using testing::PtySession;

TEST(ShowEndToEnd, PlaysToTheCreditsAndGivesTheTerminalBack) {
  testing::ShowDirectory show;
  PtySession session(testing::in_directory(show.path()));
  ASSERT_TRUE(session.wait_until_under_way());
  session.type("\r");  // Enter typed ahead answers the prompt the moment it is written

  ASSERT_TRUE(session.wait_for_text(1, 1, "Ghost Meadow BBS advertisement"));
  const testing::ExitResult result = session.wait_for_exit();

  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0);
  const auto& screen = session.screen();
  EXPECT_EQ(screen.text_at(1, 1, 80), "Ghost Meadow BBS advertisement" + std::string(50, ' '));
  EXPECT_EQ(screen.text_at(2, 1, 80),
            "Call (555) 014-2288 - SysOp: Wolfhammer" + std::string(41, ' '));
  EXPECT_EQ(screen.cell(1, 1).foreground, 15);
  EXPECT_EQ(screen.cell(2, 1).foreground, 15);
  for (int row = 3; row <= 25; ++row) EXPECT_EQ(screen.text_at(row, 1, 80), std::string(80, ' '));
  EXPECT_EQ(screen.cursor_row(), 3);
  EXPECT_EQ(screen.cursor_column(), 1);
  EXPECT_EQ(testing::not_given_back(session), "");
  EXPECT_EQ(testing::stray_control_byte(session.output()), "");
}

// Where the show is when a signal arrives.
enum class Phase { marquee, prompt };

struct SignalCase {
  int signal_number;
  const char* signal_name;
  Phase phase;
  friend void PrintTo(const SignalCase& c, std::ostream* os) {
    *os << c.signal_name << (c.phase == Phase::marquee ? " during the marquee" : " at the prompt");
  }
};

class SignalFromOutside : public ::testing::TestWithParam<SignalCase> {};

// Waits until the show is in `phase`: text scrolling through the window (row 19, columns 17 to
// 63), or the cursor waiting after "Press [Enter]" (row 19, columns 35 to 47).
bool reach(PtySession& session, Phase phase) {
  if (phase == Phase::marquee) {
    return session.wait_for(
        [](const EmulatedTerminal& screen) { return screen.text_at(19, 61, 3) == "Gho"; });
  }
  return session.wait_for_text(19, 35, "Press [Enter]") &&
         session.wait_for([](const EmulatedTerminal& screen) {
           return screen.cursor_visible() && screen.cursor_row() == 19 &&
                  screen.cursor_column() == 48;
         });
}

// The terminal is given back, then the program ends by the very signal. A hang-up sent from
// outside to a terminal still there is no different: the cursor is shown again, the modes as
// found.
TEST_P(SignalFromOutside, GivesTheTerminalBackThenEndsByThatSignal) {
  const SignalCase& c = GetParam();
  testing::ShowDirectory show;
  PtySession session(testing::in_directory(show.path()));
  ASSERT_TRUE(reach(session, c.phase));
  EXPECT_FALSE(testing::same_modes(session.modes(), session.modes_before()))
      << "the keyboard is taken over while the show runs";

  // Held still while the signal is sent, so that what it wrote before is told from what after.
  session.signal(SIGSTOP);
  ASSERT_TRUE(session.wait_until_stopped());
  session.signal(c.signal_number);
  session.signal(SIGCONT);
  const testing::ExitResult result = session.wait_for_exit();

  EXPECT_FALSE(result.exited);
  EXPECT_EQ(result.status, c.signal_number);
  EXPECT_EQ(testing::not_given_back(session), "");
  EXPECT_EQ(testing::stray_control_byte(session.output()), "");
}

INSTANTIATE_TEST_SUITE_P(SignalsAndPhases, SignalFromOutside,
                         ::testing::Values(SignalCase{SIGTERM, "SIGTERM", Phase::marquee},
                                           SignalCase{SIGHUP, "SIGHUP", Phase::marquee},
                                           SignalCase{SIGINT, "SIGINT", Phase::marquee},
                                           SignalCase{SIGQUIT, "SIGQUIT", Phase::marquee},
                                           SignalCase{SIGUSR1, "SIGUSR1", Phase::marquee},
                                           SignalCase{SIGUSR2, "SIGUSR2", Phase::marquee},
                                           SignalCase{SIGALRM, "SIGALRM", Phase::marquee},
                                           SignalCase{SIGVTALRM, "SIGVTALRM", Phase::marquee},
                                           SignalCase{SIGPROF, "SIGPROF", Phase::marquee},
                                           SignalCase{SIGXCPU, "SIGXCPU", Phase::marquee},
                                           SignalCase{SIGXFSZ, "SIGXFSZ", Phase::marquee},
                                           SignalCase{SIGTERM, "SIGTERM", Phase::prompt},
                                           SignalCase{SIGHUP, "SIGHUP", Phase::prompt},
                                           SignalCase{SIGINT, "SIGINT", Phase::prompt}),
                         [](const ::testing::TestParamInfo<SignalCase>& info) {
                           return std::string(info.param.signal_name) +
                                  (info.param.phase == Phase::marquee ? "_during_the_marquee"
                                                                      : "_at_the_prompt");
                         });

struct StopCase {
  int signal_number;
  const char* name;
  friend void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }
};

class StopSignal : public ::testing::TestWithParam<StopCase> {};

// Stopped as Ctrl+Z in a shell stops it, or by a stop signal sent from outside, the program
// gives the terminal back first and stops by that signal; continued, as `fg` does, it takes the
// terminal over again, draws the whole page anew over whatever the terminal shows by then, and
// plays on to its end, Enter answering the prompt.
TEST_P(StopSignal, MidMarqueeGivesTheTerminalBackAndContinuedRedrawsAndPlaysOn) {
  testing::ShowDirectory show;
  testing::PtyOptions options = testing::in_directory(show.path());
  options.under_job_control = true;
  PtySession session(options);
  const VideoBuffer picture = testing::shipped_picture_page();
  auto shows_the_marquee = [&](const EmulatedTerminal& screen) {
    return !screen.cursor_visible() && testing::shows_a_marquee_frame(screen, picture);
  };
  ASSERT_TRUE(session.wait_for(shows_the_marquee));

  session.signal(GetParam().signal_number);
  ASSERT_TRUE(session.wait_until_stopped());
  EXPECT_EQ(testing::not_given_back(session), "");

  // What the shell or another program writes while the show is stopped.
  session.terminal_draws(testing::scribbling(25, 80));
  ASSERT_FALSE(testing::shows_a_marquee_frame(session.screen(), picture));
  session.signal(SIGCONT);
  EXPECT_TRUE(session.wait_for(shows_the_marquee))
      << session.screen().difference_from(testing::page_during_frame(
             picture, std::max(0, testing::frame_on_screen(session.screen(), picture))));
  EXPECT_FALSE(testing::same_modes(session.modes(), session.modes_before()))
      << "the keyboard is taken over again";

  session.type("\r");
  testing::expect_credits_and_normal_end(session);
  EXPECT_EQ(testing::stray_control_byte(session.output()), "");
}

INSTANTIATE_TEST_SUITE_P(StopSignals, StopSignal,
                         ::testing::Values(StopCase{SIGTSTP, "SIGTSTP"},
                                           StopCase{SIGTTIN, "SIGTTIN"},
                                           StopCase{SIGTTOU, "SIGTTOU"}),
                         [](const ::testing::TestParamInfo<StopCase>& info) {
                           return std::string(info.param.name);
                         });

// Continued after a stop with a keyboard whose modes can no longer be set (its terminal hung up
// meanwhile), the program cannot read a line: it ends with the error report and the note that
// says why, as it does when the keyboard cannot be made raw at the start, status 1.
TEST(ShowEndToEnd, ContinuedWithAKeyboardThatCannotBeMadeRawEndsWithTheErrorReport) {
  testing::ShowDirectory show;
  testing::PtyOptions options = testing::in_directory(show.path());
  options.under_job_control = true;
  options.keyboard_on_second_terminal = true;
  PtySession session(options);
  ASSERT_TRUE(session.wait_until_under_way()) << session.screen().text();
  session.signal(SIGTSTP);
  ASSERT_TRUE(session.wait_until_stopped());
  session.hang_up_keyboard();
  session.signal(SIGCONT);
  const testing::ExitResult result = session.wait_for_exit();
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.status, 1);
  const std::string report = error_report_line(kDeviceIoError, kLocationTakeOver);
  EXPECT_NE(session.screen().text().find(report), std::string::npos) << session.screen().text();
  EXPECT_NE(session.screen().text().find("keyboard could not be switched to raw input"),
            std::string::npos)
      << session.screen().text();
  EXPECT_TRUE(session.screen().cursor_visible()) << "the terminal is given back";
}

// Started in the background of an interactive shell (`bbs-ad &`), the program stops as it takes
// the terminal over, as the system stops any program that changes the terminal's modes from the
// background, instead of being refused again and again; `fg` brings it to the foreground,
// where the show plays to its end.
TEST(ShowEndToEnd, StartedInTheBackgroundItStopsUntilFgThenPlays) {
  testing::ShowDirectory show;
  testing::PtyOptions options = testing::in_directory(show.path());
  options.command = {"bash", "--norc", "--noprofile", "-i"};
  PtySession session(options);
  const pid_t shell = session.program_pid();
  ASSERT_TRUE(session.wait_for(
      [](const EmulatedTerminal& screen) { return screen.text_at(1, 1, 5) == "bash-"; }));
  session.type(std::string(BBS_AD_BINARY) + " &\r");
  pid_t program = -1;
  ASSERT_TRUE(session.wait_for([&](const EmulatedTerminal&) {
    const std::vector<pid_t> children = testing::children_of(shell);
    if (children.empty()) return false;
    program = children.front();
    return testing::process_state(program) == 'T';
  })) << "state "
      << testing::process_state(program);

  session.type("fg\r");
  const VideoBuffer picture = testing::shipped_picture_page();
  ASSERT_TRUE(session.wait_for([&](const EmulatedTerminal& screen) {
    return !screen.cursor_visible() && testing::shows_a_marquee_frame(screen, picture);
  })) << session.screen().text();
  session.type("\r");
  ASSERT_TRUE(session.wait_for_text(1, 1, "Ghost Meadow BBS advertisement"));
  ASSERT_TRUE(session.wait_for(
      [&](const EmulatedTerminal&) { return testing::children_of(shell).empty(); }));
  EXPECT_TRUE(session.screen().cursor_visible());
  session.type("exit\r");
  EXPECT_TRUE(session.wait_for_exit().exited);
}

// The terminal's far end closed mid-show, as a closed window or a dropped SSH link does: the
// program ends, neither hanging nor spinning on the dead terminal. The terminal's modes cannot
// be read any more: a hung-up terminal answers EIO.
TEST(ShowEndToEnd, ATerminalThatGoesAwayEndsTheShowQuietly) {
  testing::ShowDirectory show;
  PtySession session(testing::in_directory(show.path()));
  ASSERT_TRUE(reach(session, Phase::marquee));
  const auto hung_up = std::chrono::steady_clock::now();
  session.hang_up();
  EXPECT_TRUE(session.ended_within(testing::kGenerousTimeout));
  const auto took = std::chrono::steady_clock::now() - hung_up;
  const testing::ExitResult result = session.wait_for_exit();
  // The hang-up signal ends it, or, where none is sent, the first write that fails.
  EXPECT_TRUE((!result.exited && result.status == SIGHUP) || (result.exited && result.status == 1))
      << result.exited << " " << result.status;
  // For the record only: how long the end took, and the processor time of the whole run, which
  // a program spinning on a dead terminal would run up until the timeout.
  std::cout << (result.exited ? "exited with status " : "ended by signal ") << result.status << ", "
            << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
            << " ms after the hang-up, " << result.cpu_time.count() << " us of CPU in all\n";
}

// `bbs-ad | head -c 100`: the reader takes the start of the show and closes the pipe. The next
// write fails, the terminal counts as gone: the keyboard is given back and the status is 1.
TEST(ShowEndToEnd, OutputToAPipeItsReaderClosesEndsTheShowWithTheKeyboardGivenBack) {
  testing::ShowDirectory show;
  testing::PtyOptions options = testing::in_directory(show.path());
  options.under_job_control = true;
  options.output_read_then_closed = 100;
  PtySession session(options);
  const testing::ExitResult result = session.wait_for_exit();
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(session.piped_output().size(), 100u);
  EXPECT_EQ(session.output(), "") << "nothing meant for the pipe reaches the terminal";
  EXPECT_EQ(testing::not_given_back(session), "");
}

TEST(ShowEndToEnd, RedirectedOutputIsTheShowAsAnAnsiStream) {
  testing::ShowDirectory show;
  const std::filesystem::path input = show.dir.write("input", "\r");
  const std::filesystem::path output = show.path() / "show.ans";
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The show looks the picture up in the working directory.
  const testing::ScopedWorkingDirectory in_show(show.path());
  char program[] = "bbs-ad";
  char* argv[] = {program, nullptr};
  pid_t child = -1;
  ASSERT_EQ(posix_spawn(&child, BBS_AD_BINARY, &files, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&files);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);

  std::ifstream in(output, std::ios::binary);
  const std::string stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  testing::EmulatedTerminal terminal(25, 80);
  terminal.feed(stream);
  EXPECT_EQ(terminal.text_at(1, 1, 80), "Ghost Meadow BBS advertisement" + std::string(50, ' '));
  EXPECT_EQ(terminal.text_at(2, 1, 80),
            "Call (555) 014-2288 - SysOp: Wolfhammer" + std::string(41, ' '));
  EXPECT_TRUE(terminal.cursor_visible());
  EXPECT_EQ(terminal.cursor_row(), 3);
}

}  // namespace
}  // namespace bbs
