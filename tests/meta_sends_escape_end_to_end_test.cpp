// metaSendsEscape (xterm's mode 1036) through the real program in a pseudo-terminal: each
// take-over saves the user's setting before setting it, each give-back restores the saved
// setting rather than turning it off, on every way out.
#include <signal.h>

#include <string>

#include <gtest/gtest.h>

#include "support/pty_session.h"
#include "support/show_directory.h"
#include "support/show_ending.h"
#include "support/terminal_bytes.h"

namespace bbs {
namespace {

using testing::EmulatedTerminal;
using testing::PtySession;

constexpr std::string_view kTakeOver = "\x1b[?1036s\x1b[?1036h";
constexpr std::string_view kGiveBackEnd = "\x1b[?1036r";

enum class WayOut { credits, stopped_and_continued, error_report, signal };

struct WayOutCase {
  const char* what;
  WayOut way;
  std::string_view changes;  // s saved, h set, r restored, in order
};

bool marquee_playing(PtySession& session) {
  return session.wait_for([](const EmulatedTerminal& screen) {
    return !screen.cursor_visible() && screen.text_at(19, 61, 3) == "Gho";
  });
}

// Plays the show to `c`'s way out and returns how it ended.
testing::ExitResult play_to(const WayOutCase& c, const testing::ShowDirectory& show,
                            const testing::TempDir& empty) {
  testing::PtyOptions options =
      testing::in_directory(c.way == WayOut::error_report ? empty.path() : show.path());
  options.under_job_control = c.way == WayOut::stopped_and_continued;
  PtySession session(options);
  switch (c.way) {
    case WayOut::credits:
      EXPECT_TRUE(session.wait_until_under_way());
      session.type("\r");
      break;
    case WayOut::stopped_and_continued: {
      EXPECT_TRUE(marquee_playing(session));
      session.signal(SIGTSTP);
      EXPECT_TRUE(session.wait_until_stopped());
      // Given back before the stop; taken over again, the setting saved anew, on continue.
      EXPECT_TRUE(session.output().ends_with(kGiveBackEnd));
      EXPECT_EQ(testing::meta_sends_escape_changes(session.output()), "shr");
      const std::size_t before_continue = session.output().size();
      session.signal(SIGCONT);
      EXPECT_TRUE(marquee_playing(session));
      EXPECT_TRUE(session.output().substr(before_continue).starts_with(kTakeOver));
      session.type("\r");
      break;
    }
    case WayOut::error_report:
      EXPECT_TRUE(session.wait_for_text(4, 1, "Hit any key to return to system"));
      session.type_until_ended(" ");
      break;
    case WayOut::signal:
      EXPECT_TRUE(marquee_playing(session));
      session.signal(SIGTERM);
      break;
  }
  const testing::ExitResult result = session.wait_for_exit();
  const std::string& out = session.output();
  EXPECT_TRUE(out.starts_with(kTakeOver));
  // The last escape sequence restores the mode (a note on standard error may follow it).
  const std::size_t last_escape = out.rfind('\x1b');
  EXPECT_TRUE(last_escape != std::string::npos && out.substr(last_escape).starts_with(kGiveBackEnd))
      << ::testing::PrintToString(out.substr(out.size() - std::min<std::size_t>(out.size(), 40)));
  EXPECT_EQ(testing::meta_sends_escape_changes(out), c.changes);
  EXPECT_EQ(testing::not_given_back(session), "");
  return result;
}

TEST(MetaSendsEscapeEndToEnd, IsSavedAtEachTakeOverAndRestoredAtEachGiveBack) {
  for (const WayOutCase& c : {
           WayOutCase{"the credits", WayOut::credits, "shr"},
           WayOutCase{"a stop and a continue, then the credits", WayOut::stopped_and_continued,
                      "shrshr"},
           WayOutCase{"the error report", WayOut::error_report, "shr"},
           WayOutCase{"SIGTERM", WayOut::signal, "shr"},
       }) {
    SCOPED_TRACE(c.what);
    testing::ShowDirectory show;
    testing::TempDir empty;
    const testing::ExitResult result = play_to(c, show, empty);
    const bool by_signal = c.way == WayOut::signal;
    EXPECT_EQ(result.exited, !by_signal);
    EXPECT_EQ(result.status, by_signal ? SIGTERM : c.way == WayOut::error_report ? 1 : 0);
  }
}

}  // namespace
}  // namespace bbs
