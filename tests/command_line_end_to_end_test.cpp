// The options a user tries, through the real program in a pseudo-terminal started in the show's
// folder: each answered on the right stream with the right status, the terminal never touched.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "program/usage.h"
#include "support/pty_session.h"
#include "support/show_directory.h"
#include "support/terminal_bytes.h"

namespace bbs {
namespace {

using testing::ErrorOutput;
using testing::PtySession;

struct OptionCase {
  const char* what;
  std::vector<std::string> arguments;
  int status;
  std::string standard_output;
  std::string standard_error;
};

std::vector<OptionCase> option_cases() {
  return {
      {"--help", {"--help"}, 0, usage_text(), ""},
      {"-h", {"-h"}, 0, usage_text(), ""},
      {"--version", {"--version"}, 0, "bbs-ad " BBS_AD_VERSION "\n", ""},
      {"--version then --help", {"--version", "--help"}, 0, usage_text(), ""},
      {"an unknown option",
       {"--bogus"},
       2,
       "",
       "bbs-ad: unknown option '--bogus' (see bbs-ad --help)\n"},
      {"an argument that is no option",
       {"plax.bin"},
       2,
       "",
       "bbs-ad: unexpected argument 'plax.bin' (see bbs-ad --help)\n"},
      {"an unknown option after --help",
       {"--help", "-x"},
       2,
       "",
       "bbs-ad: unknown option '-x' (see bbs-ad --help)\n"},
      {"a value for --help",
       {"--help=all"},
       2,
       "",
       "bbs-ad: option '--help' takes no value (see bbs-ad --help)\n"},
      // Inside a BBS's pty, say: no offer is sent, nothing is read as a connection.
      {"--telnet on a terminal",
       {"--telnet"},
       2,
       "",
       "bbs-ad: option '--telnet' needs a caller's connection, a socket, on standard input (a "
       "BBS's door takes --door FILE)\n"},
      // Named in the line, but no byte of it acts on the terminal.
      {"an argument holding escape sequences",
       {"\x1b[2J\x1b]0;title\x07\x9b"},
       2,
       "",
       "bbs-ad: unexpected argument '\\x1b[2J\\x1b]0;title\\x07\\x9b' (see bbs-ad --help)\n"},
  };
}

// Each case twice: standard error on a pipe, to tell the two streams apart, then on the
// terminal, as a user runs it. Either way the terminal's modes stay as they were and no escape
// byte reaches it: the show is not started.
TEST(CommandLineEndToEnd, EachOptionIsAnsweredOnItsStreamWithItsStatusAndTheTerminalUntouched) {
  for (const OptionCase& c : option_cases()) {
    for (ErrorOutput error_output : {ErrorOutput::pipe, ErrorOutput::terminal}) {
      const bool piped = error_output == ErrorOutput::pipe;
      SCOPED_TRACE(std::string(c.what) + (piped ? ", standard error piped" : ""));
      testing::ShowDirectory show;
      testing::PtyOptions options = testing::in_directory(show.path());
      options.arguments = c.arguments;
      options.error_output = error_output;
      PtySession session(options);
      const testing::ExitResult result = session.wait_for_exit();

      EXPECT_TRUE(result.exited);
      EXPECT_EQ(result.status, c.status);
      const std::string on_terminal =
          piped ? c.standard_output : c.standard_output + c.standard_error;
      EXPECT_EQ(session.output(), testing::through_line_discipline(on_terminal));
      EXPECT_EQ(session.error_output(), piped ? c.standard_error : "");
      EXPECT_EQ(session.output().find('\x1b'), std::string::npos);
      EXPECT_TRUE(testing::same_modes(session.modes(), session.modes_before()));
    }
  }
}

// With standard output closed the answer reaches no one: status 1, not a success.
TEST(CommandLineEndToEnd, AnAnswerToAClosedOutputEndsWithStatus1) {
  for (const char* option : {"--help", "--version"}) {
    SCOPED_TRACE(option);
    testing::ShowDirectory show;
    testing::PtyOptions options = testing::in_directory(show.path());
    options.arguments = {option};
    options.output_closed = true;
    PtySession session(options);
    const testing::ExitResult result = session.wait_for_exit();
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(session.output(), "");
  }
}

}  // namespace
}  // namespace bbs
