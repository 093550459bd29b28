// The show served to callers by SSH, as the shipped sshd snippet and forced command serve it: a
// second sshd of the test's own on a loopback address, called by Debian's ssh client in a real
// pseudo-terminal.
#include <signal.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "show/intro_sequence.h"
#include "support/pty_session.h"
#include "support/served_show.h"
#include "support/shipped_screens.h"
#include "support/show_directory.h"
#include "support/show_ending.h"
#include "support/ssh_server.h"
#include "support/system_log.h"
#include "support/temp_dir.h"

namespace bbs {
namespace {

using testing::EmulatedTerminal;
using testing::shows_marquee;
using testing::shows_picture;
using testing::SshServer;

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

#define SKIP_WITHOUT_SSHD()                                               \
  if (const std::string why = testing::ssh_unavailable(); !why.empty()) { \
    GTEST_SKIP() << why;                                                  \
  }

bool waits_at_prompt(const EmulatedTerminal& screen) {
  return screen.cursor_visible() && screen.cursor_row() == kPromptRow &&
         screen.text_at(kPromptRow, kPromptColumn, static_cast<int>(kPrompt.size())) == kPrompt;
}

// A caller's ssh, asking for a terminal, in a terminal of 80 x 25.
testing::PtySession call(const SshServer& server, const testing::ShowDirectory& show) {
  testing::PtyOptions options = testing::in_directory(show.path());
  options.command = server.caller_command(true);
  return testing::PtySession(options);
}

// Waits until the show's process is gone, as it must be once its caller is.
bool show_ends(pid_t show, std::chrono::milliseconds timeout = testing::kGenerousTimeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (testing::process_running(show)) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

TEST(SshEndToEnd, CallerWithATerminalSeesThePictureCellForCellThenTheCredits) {
  SKIP_WITHOUT_SSHD();
  testing::ShowDirectory show;
  SshServer server(show.path());
  testing::PtySession session = call(server, show);
  ASSERT_TRUE(session.wait_for(shows_picture)) << session.screen().text() << server.log();
  ASSERT_TRUE(session.wait_for(shows_marquee)) << session.screen().text();
  ASSERT_TRUE(session.wait_for(waits_at_prompt)) << session.screen().text();
  session.type("\r");
  testing::expect_credits_and_normal_end(session);
  const std::optional<pid_t> pid = server.wait_for_show();
  ASSERT_TRUE(pid.has_value());
  EXPECT_TRUE(show_ends(*pid));
}

TEST(SshEndToEnd, NewWindowSizeRedrawsThePageAtIt) {
  SKIP_WITHOUT_SSHD();
  testing::ShowDirectory show;
  SshServer server(show.path());
  testing::PtySession session = call(server, show);
  ASSERT_TRUE(session.wait_for(shows_marquee)) << session.screen().text() << server.log();
  // ssh passes the new size on; the window fills with what the terminal drew itself, which only
  // the show's redraw at the new size clears.
  session.resize(30, 100);
  session.terminal_draws(testing::scribbling(30, 100));
  ASSERT_TRUE(session.wait_for([](const EmulatedTerminal& screen) {
    return shows_marquee(screen) && testing::difference_outside_page(screen).empty();
  })) << testing::difference_outside_page(session.screen());
  session.type("\r");
  testing::expect_credits_and_normal_end(session);
}

TEST(SshEndToEnd, KilledClientEndsTheShow) {
  SKIP_WITHOUT_SSHD();
  testing::ShowDirectory show;
  SshServer server(show.path());
  testing::PtySession session = call(server, show);
  ASSERT_TRUE(session.wait_for(shows_marquee)) << session.screen().text() << server.log();
  const std::optional<pid_t> pid = server.wait_for_show();
  ASSERT_TRUE(pid.has_value());
  // The client goes without a word: its connection closes, sshd closes the show's terminal.
  session.signal(SIGKILL);
  EXPECT_FALSE(session.wait_for_exit().exited);
  EXPECT_TRUE(show_ends(*pid)) << "bbs-ad still runs after its caller has gone\n" << server.log();
}

// A client frozen with its connection open answers none of the server's probes: after the
// snippet's ClientAliveCountMax of them (about a minute and a half), sshd drops the connection,
// and the show, its terminal gone, ends.
TEST(SshEndToEnd, FrozenClientIsNoticedAndTheShowEnds) {
  SKIP_WITHOUT_SSHD();
  testing::ShowDirectory show;
  SshServer server(show.path());
  testing::PtySession session = call(server, show);
  ASSERT_TRUE(session.wait_for(shows_marquee)) << session.screen().text() << server.log();
  const std::optional<pid_t> pid = server.wait_for_show();
  ASSERT_TRUE(pid.has_value());
  session.signal(SIGSTOP);
  EXPECT_TRUE(show_ends(*pid, std::chrono::seconds(150)))
      << "bbs-ad still runs for a frozen caller\n"
      << server.log();
  session.signal(SIGKILL);
  session.wait_for_exit();
}

TEST(SshEndToEnd, CallerWithoutATerminalGetsOneLineAndStatus1) {
  SKIP_WITHOUT_SSHD();
  testing::ShowDirectory show;
  SshServer server(show.path());
  testing::PtyOptions options = testing::in_directory(show.path());
  options.command = server.caller_command(false);
  testing::PtySession session(options);
  const testing::ExitResult result = session.wait_for_exit();
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.status, 1);
  // Nothing before or after the line: no picture, no escape sequence.
  EXPECT_EQ(session.output(), "this show needs a terminal: connect with ssh -t\r\n")
      << server.log();
}

// The forced command run as sshd runs it, without sshd: it asks for a terminal on standard
// input, where the keys come from, and on nothing else. Standard output alone elsewhere gets the
// whole show as an ANSI stream.
TEST(SshForcedCommand, RefusesKeysThatDoNotComeFromATerminalOnly) {
  struct Case {
    const char* session;
    bool keys_from_a_pipe;
    bool show_into_a_file;
    bool refused;
  };
  const Case cases[] = {
      {"no terminal at all", true, true, true},
      {"keys from a pipe", true, false, true},
      {"the show into a file", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.session);
    testing::ShowDirectory show;
    testing::TempDir dir;
    testing::PtyOptions options = testing::in_directory(show.path());
    options.command = {testing::write_forced_command(dir, show.path()).string()};
    if (c.keys_from_a_pipe) options.redirected_input = "\r";
    if (c.show_into_a_file) options.output_file = dir.path() / "show.ans";
    testing::PtySession session(options);
    if (!c.refused) session.type_until_ended("\r");
    const testing::ExitResult result = session.wait_for_exit();
    EXPECT_TRUE(result.exited);
    const std::string kept = c.show_into_a_file ? read_file(*options.output_file) : "";
    if (c.refused) {
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(session.output(), "this show needs a terminal: connect with ssh -t\r\n");
      EXPECT_EQ(kept, "");
    } else {
      EXPECT_EQ(result.status, 0) << session.output();
      EXPECT_NE(kept.find(kCreditLine1), std::string::npos) << "the show reached the file whole";
      EXPECT_EQ(session.output().find("needs a terminal"), std::string::npos);
    }
  }
}

// The forced command tells the program it serves a caller: what names the board's files (an ad
// that cannot load, a picture that cannot be read) goes to the system log, and the caller's
// terminal, standard error included, shows none of the board's paths.
TEST(SshForcedCommand, BoardsPathsGoToTheLogNotToTheCaller) {
  testing::SystemLog log;
  if (!log.available()) GTEST_SKIP() << "a mount namespace of the test's own needs root";
  struct Case {
    const char* what;
    bool picture_there;
    bool ad_missing;
    int status;
    std::string logged;  // after the folder's name
  };
  const Case cases[] = {
      {"an ad that cannot load", true, true, 2, "/board.toml: No such file or directory"},
      {"a picture that cannot be read", false, false, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ShowDirectory show;
    testing::TempDir board;  // the board's folder: the missing ad, or a show without its picture
    const std::string folder = std::filesystem::canonical(board.path()).string();
    testing::TempDir dir;
    testing::PtyOptions options = testing::in_directory(show.path());
    options.command = {
        testing::write_forced_command(dir, c.picture_there ? show.path() : board.path()).string()};
    if (c.ad_missing)
      options.command.insert(options.command.end(), {"--ad", folder + "/board.toml"});
    options.system_log = &log;
    testing::PtySession session(options);
    if (!c.ad_missing) {
      ASSERT_TRUE(session.wait_for_text(4, 1, "Hit any key to return to system"))
          << session.screen().text();
      session.type_until_ended(" ");
    }
    const testing::ExitResult result = session.wait_for_exit();
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, c.status) << session.output();
    EXPECT_EQ(session.output().find(folder), std::string::npos) << session.output();
    if (c.ad_missing) {
      EXPECT_EQ(session.output(),
                "bbs-ad: this show cannot start; the reason is in the system log\r\n");
      EXPECT_TRUE(log.wait_for_message(folder + c.logged))
          << ::testing::PrintToString(log.messages());
    } else {
      EXPECT_TRUE(log.wait_for_message("no plax.bin in " + folder))
          << ::testing::PrintToString(log.messages());
    }
  }
}

// The guest may forward nothing: a port the caller asks the board to forward is refused.
TEST(SshEndToEnd, GuestMayForwardNoPort) {
  SKIP_WITHOUT_SSHD();
  testing::ShowDirectory show;
  SshServer server(show.path());
  std::vector<std::string> command = server.caller_command(true);
  command.insert(command.begin() + 1, {"-o", "ExitOnForwardFailure=yes", "-R", "0:127.0.0.1:9"});
  testing::PtyOptions options = testing::in_directory(show.path());
  options.command = command;
  testing::PtySession session(options);
  const testing::ExitResult result = session.wait_for_exit();
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.status, 255) << session.output();
  EXPECT_NE(session.output().find("remote port forwarding failed"), std::string::npos)
      << session.output();
}

TEST(SshEndToEnd, CallerWhoSitsAtThePromptIsEndedAfterTheIdleLimit) {
  SKIP_WITHOUT_SSHD();
  // The snippet's own limit, 300 s, made short.
  ASSERT_EQ(testing::snippet_forced_arguments(), (std::vector<std::string>{"--idle", "300"}));
  testing::ShowDirectory show;
  SshServer server(show.path(), {"--idle", "2"});
  testing::PtySession session = call(server, show);
  ASSERT_TRUE(session.wait_for(waits_at_prompt)) << session.screen().text() << server.log();
  const std::optional<pid_t> pid = server.wait_for_show();
  ASSERT_TRUE(pid.has_value());
  const testing::ExitResult result = session.wait_for_exit();
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.status, 1) << "ssh ends with the show's status";
  EXPECT_TRUE(show_ends(*pid));
  EXPECT_EQ(testing::not_given_back(session), "");
}

}  // namespace
}  // namespace bbs
