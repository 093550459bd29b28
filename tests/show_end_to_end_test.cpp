// The real program in a pseudo-terminal: the whole show as a viewer sees it, and the terminal
// given back on every way out.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "show/intro_sequence.h"
#include "support/pty_session.h"
#include "support/show_directory.h"

namespace bbs {
namespace {

using testing::PtySession;

TEST(ShowEndToEnd, PlaysToTheCreditsAndGivesTheTerminalBack) {
  testing::ShowDirectory show;
  PtySession session(testing::in_directory(show.path()));
  ASSERT_TRUE(session.wait_until_under_way());
  session.type("\r");  // Enter typed ahead answers the prompt the moment it is written

  ASSERT_TRUE(session.wait_for_text(1, 1, kCreditLine1));
  const testing::ExitResult result = session.wait_for_exit();

  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0);
  const auto& screen = session.screen();
  EXPECT_EQ(screen.text_at(1, 1, static_cast<int>(kCreditLine1.size())), kCreditLine1);
  EXPECT_EQ(screen.text_at(2, 1, static_cast<int>(kCreditLine2.size())), kCreditLine2);
  EXPECT_EQ(screen.cell(1, 1).foreground, 15);
  EXPECT_EQ(screen.cell(2, 1).foreground, 15);
  for (int row = 3; row <= 25; ++row) EXPECT_EQ(screen.text_at(row, 1, 80), std::string(80, ' '));
  EXPECT_TRUE(screen.cursor_visible());
  EXPECT_EQ(screen.cursor_row(), 3);
  EXPECT_EQ(screen.cursor_column(), 1);
  EXPECT_TRUE(testing::same_modes(session.modes(), session.modes_before()));
}

TEST(ShowEndToEnd, SignalFromOutsideGivesTheTerminalBackThenEndsByThatSignal) {
  struct Case {
    int signal_number;
    bool terminal_still_there;  // after a hang-up nothing may be written to the terminal
  };
  for (const Case& c : {Case{SIGTERM, true}, Case{SIGINT, true}, Case{SIGHUP, false}}) {
    SCOPED_TRACE(c.signal_number);
    testing::ShowDirectory show;
    PtySession session(testing::in_directory(show.path()));
    // The first update has hidden the cursor: the show is under way.
    ASSERT_TRUE(session.wait_until_under_way());
    EXPECT_FALSE(testing::same_modes(session.modes(), session.modes_before()))
        << "the keyboard is taken over while the show runs";
    session.signal(c.signal_number);
    const testing::ExitResult result = session.wait_for_exit();

    EXPECT_FALSE(result.exited);
    EXPECT_EQ(result.status, c.signal_number);
    EXPECT_TRUE(testing::same_modes(session.modes(), session.modes_before()));
    EXPECT_EQ(session.screen().cursor_visible(), c.terminal_still_there);
  }
}

TEST(ShowEndToEnd, ATerminalThatGoesAwayEndsTheShowQuietly) {
  testing::ShowDirectory show;
  PtySession session(testing::in_directory(show.path()));
  ASSERT_TRUE(session.wait_until_under_way());
  session.hang_up();
  const testing::ExitResult result = session.wait_for_exit();
  // The hang-up signal ends it, or, where none is sent, the first write that fails.
  EXPECT_TRUE((!result.exited && result.status == SIGHUP) || (result.exited && result.status == 1))
      << result.exited << " " << result.status;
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
  EXPECT_EQ(terminal.text_at(1, 1, static_cast<int>(kCreditLine1.size())), kCreditLine1);
  EXPECT_EQ(terminal.text_at(2, 1, static_cast<int>(kCreditLine2.size())), kCreditLine2);
  EXPECT_TRUE(terminal.cursor_visible());
  EXPECT_EQ(terminal.cursor_row(), 3);
}

}  // namespace
}  // namespace bbs
