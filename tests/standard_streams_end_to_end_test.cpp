// The real program started with standard descriptors closed, as `bbs-ad 0<&-` and `bbs-ad >&-`
// start it: a closed input reads as empty redirected input, a closed output is a terminal that
// is gone.
#include <string>

#include <gtest/gtest.h>

#include "support/pty_session.h"
#include "support/show_directory.h"
#include "support/terminal_bytes.h"

namespace bbs {
namespace {

using testing::PtySession;

// The show plays as it does to any redirected input, and at the prompt the input has ended.
TEST(StandardStreamsEndToEnd, AClosedInputIsInputPastEndOfFileAtThePrompt) {
  testing::ShowDirectory show;
  testing::PtyOptions options = testing::in_directory(show.path());
  options.input_closed = true;
  PtySession session(options);
  ASSERT_TRUE(session.wait_for_text(19, 35, "Press [Enter]"));
  const testing::ExitResult result = session.wait_for_exit();
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(session.screen().text_at(20, 1, 62),
            "Input past end of file in module QT-RM5   at address 1F2E:00B4");
  EXPECT_EQ(testing::not_given_back(session), "");
  EXPECT_EQ(testing::stray_control_byte(session.output()), "");
}

struct ClosedOutputCase {
  const char* what;
  bool input_closed;
  bool error_closed;
  bool picture;
};

// No one can see the show: the program ends at once with status 1 and writes nothing to the
// terminal. Played all the same, the show with the picture would wait at the prompt for a key
// that never comes; without the picture its report would leave a note on standard error, the
// terminal.
TEST(StandardStreamsEndToEnd, AClosedOutputEndsTheProgramAtOnceAsATerminalThatIsGone) {
  for (const ClosedOutputCase& c : {
           ClosedOutputCase{"output closed", false, false, true},
           ClosedOutputCase{"output closed, no picture", false, false, false},
           ClosedOutputCase{"input and output closed, no picture", true, false, false},
           ClosedOutputCase{"all three closed, no picture", true, true, false},
       }) {
    SCOPED_TRACE(c.what);
    testing::ShowDirectory show;
    testing::TempDir empty;
    testing::PtyOptions options = testing::in_directory(c.picture ? show.path() : empty.path());
    options.input_closed = c.input_closed;
    options.output_closed = true;
    if (c.error_closed) options.error_output = testing::ErrorOutput::closed;
    PtySession session(options);
    const testing::ExitResult result = session.wait_for_exit();
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(session.output(), "");
    EXPECT_TRUE(testing::same_modes(session.modes(), session.modes_before()));
  }
}

}  // namespace
}  // namespace bbs
