// The key wait that ends an error report and a break, through the real program in a
// pseudo-terminal: made only when standard input and output are both the terminal, after a
// short delay whose keys are dropped; and the break that drops the keys typed ahead of it. The
// program's own state tells where it stands (in the delay, in the key wait); no clock is read.
#include <chrono>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "support/process_probe.h"
#include "support/pty_session.h"
#include "support/show_directory.h"
#include "support/temp_dir.h"
#include "support/terminal_bytes.h"

namespace bbs {
namespace {

using testing::PtySession;

constexpr std::string_view kKeyWaitLine = "Hit any key to return to system";
constexpr std::string_view kNotFoundReport =
    "File not found in module QT-RM5   at address 1F2E:0052";

// Whether the program is sleeping for a span of time: after the key wait line, in the delay.
bool in_a_timed_sleep(const PtySession& session) {
  return testing::is_timed_sleep(testing::system_call_blocked_in(session.program_pid()));
}

// Waits until the program is blocked in a system call other than a timed sleep, or has ended.
// After the key wait line the only such call is the key wait itself. True if it waits there.
bool waits_for_a_key(PtySession& session) {
  const auto deadline = std::chrono::steady_clock::now() + testing::kGenerousTimeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (session.ended_within(std::chrono::milliseconds(0))) return false;
    const testing::BlockedCall call = testing::system_call_blocked_in(session.program_pid());
    if (call.number >= 0 && !testing::is_timed_sleep(call)) {
      return !session.ended_within(std::chrono::milliseconds(0));
    }
    session.ended_within(std::chrono::milliseconds(2));
  }
  return false;
}

// Waits until the program has taken the terminal's keyboard over, for a test that cannot watch
// the screen because standard output goes elsewhere.
bool keyboard_taken_over(PtySession& session) {
  const auto deadline = std::chrono::steady_clock::now() + testing::kGenerousTimeout;
  while (testing::same_modes(session.modes(), session.modes_before())) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    if (session.ended_within(std::chrono::milliseconds(5))) return false;
  }
  return true;
}

// A show started where there is no picture, its standard error apart: the note that follows
// the report is image_failure_note's to test.
testing::PtyOptions without_a_picture(const testing::TempDir& dir) {
  testing::PtyOptions options = testing::in_directory(dir.path());
  options.error_output = testing::ErrorOutput::pipe;
  return options;
}

std::string contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A key typed while the program still sleeps in the delay after the key wait line is dropped,
// and the wait goes on for a new key. The program takes keys from the terminal as they are
// typed, so whether the key came in time is read from the program's state: it has read the key
// and sleeps on in the delay. When this test was held up until the delay had passed, that run
// shows nothing and another starts. A program without the delay is never found in it.
TEST(ReportKeyWait, AKeyTypedDuringTheDelayIsDroppedAndANewKeyAwaited) {
  constexpr int kRuns = 25;
  int runs_in_time = 0;
  for (int run = 0; run < kRuns && runs_in_time == 0; ++run) {
    testing::TempDir no_picture;
    PtySession session(without_a_picture(no_picture));
    ASSERT_TRUE(session.wait_for_text(4, 1, kKeyWaitLine));
    const long long read_before = testing::bytes_read_by(session.program_pid());
    session.type("x");
    auto key_taken = [&] { return testing::bytes_read_by(session.program_pid()) > read_before; };
    while (!key_taken() && in_a_timed_sleep(session)) {
      session.ended_within(std::chrono::milliseconds(1));
    }
    // Taken, and back in the delay's sleep: the key came while the delay lasted.
    while (key_taken() && testing::system_call_blocked_in(session.program_pid()).number < 0 &&
           !session.ended_within(std::chrono::milliseconds(0))) {
    }
    if (!key_taken() || !in_a_timed_sleep(session)) continue;
    ++runs_in_time;

    ASSERT_TRUE(waits_for_a_key(session)) << "the key typed during the delay ended the key wait";
    EXPECT_EQ(session.typed_unread(), 0u) << "the key typed during the delay is dropped";
    session.type("y");
    const testing::ExitResult result = session.wait_for_exit();
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(session.screen().text(), "\n" + std::string(kNotFoundReport) + "\n\n" +
                                           std::string(kKeyWaitLine) + "\n" + std::string(21, '\n'))
        << "neither key is echoed";
    EXPECT_EQ(session.screen().cursor_row(), 5);
    EXPECT_EQ(testing::not_given_back(session), "");
  }
  EXPECT_EQ(runs_in_time, 1) << "in " << kRuns
                             << " runs the program was never found in a delay after writing \""
                             << kKeyWaitLine << "\"";
}

struct KeyWaitCase {
  const char* name;
  bool input_from_pipe;
  bool output_to_file;
  bool waits;
};

// The report of a missing picture, with standard input and output the terminal or not: the key
// wait is made only when both are.
TEST(ReportKeyWait, IsMadeOnlyWhenStandardInputAndOutputAreBothTheTerminal) {
  const KeyWaitCase cases[] = {
      {"both the terminal", false, false, true},
      {"input from a pipe", true, false, false},
      {"output to a file", false, true, false},
      {"input from a pipe and output to a file", true, true, false},
  };
  for (const KeyWaitCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir no_picture;
    testing::TempDir elsewhere;
    const std::filesystem::path output_file = elsewhere.path() / "report.ans";
    testing::PtyOptions options = without_a_picture(no_picture);
    if (c.input_from_pipe) options.redirected_input = "";
    if (c.output_to_file) options.output_file = output_file;
    PtySession session(options);

    if (c.waits) {
      ASSERT_TRUE(session.wait_for_text(4, 1, kKeyWaitLine));
      ASSERT_TRUE(waits_for_a_key(session)) << "the program ended without a key";
      session.type(" ");
    }
    const testing::ExitResult result = session.wait_for_exit();
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(testing::same_modes(session.modes(), session.modes_before()));

    const std::string output = c.output_to_file ? contents(output_file) : session.output();
    if (c.output_to_file) {
      EXPECT_EQ(session.output(), "") << "nothing goes to the terminal";
    }
    testing::EmulatedTerminal screen(25, 80);
    screen.feed(c.output_to_file ? testing::through_line_discipline(output) : output);
    const std::string report = "\n" + std::string(kNotFoundReport) + "\n";
    if (c.waits) {
      EXPECT_EQ(screen.text(),
                report + "\n" + std::string(kKeyWaitLine) + "\n" + std::string(21, '\n'));
    } else {
      EXPECT_EQ(screen.text(), report + std::string(23, '\n'));
      EXPECT_EQ(output.find(kKeyWaitLine), std::string::npos);
    }
  }
}

// A break at the prompt drops the keys typed ahead, also those the program has not yet taken
// from the terminal. With standard output in a file no key wait follows to drop them, so any
// left over would be read by whatever reads the terminal next, a shell say. More keys follow
// the break than the program's own buffer of typed bytes holds, so some are still in the
// terminal's queue at the prompt.
TEST(BreakAtThePrompt, LeavesNoKeyTypedAheadForWhateverReadsTheTerminalNext) {
  testing::ShowDirectory show;
  testing::TempDir elsewhere;
  const std::filesystem::path output_file = elsewhere.path() / "show.ans";
  testing::PtyOptions options = testing::in_directory(show.path());
  options.output_file = output_file;
  PtySession session(options);
  ASSERT_TRUE(keyboard_taken_over(session));
  session.type("\x03" + std::string(3000, 'z'));  // Ctrl+C, typed ahead in the opening pause

  const testing::ExitResult result = session.wait_for_exit();
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(session.typed_unread(), 0u) << "keys typed ahead of the break are left over";

  const std::string output = contents(output_file);
  testing::EmulatedTerminal screen(25, 80);
  screen.feed(testing::through_line_discipline(output));
  EXPECT_EQ(screen.text_at(19, 35, 20), "Press [Enter]*Break*");
  EXPECT_EQ(output.find(kKeyWaitLine), std::string::npos);
}

}  // namespace
}  // namespace bbs
