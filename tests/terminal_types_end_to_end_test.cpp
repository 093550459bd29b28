// The show on every kind of caller's terminal: served over telnet to callers of each type and
// size, and played locally under each TERM, read back cell for cell by an emulator of the
// family the type names. Texts and positions are written out here, not taken from the program.
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "render/terminal_profile.h"
#include "support/marquee_pages.h"
#include "support/pty_session.h"
#include "support/served_show.h"
#include "support/shipped_screens.h"
#include "support/show_directory.h"
#include "support/telnet_caller.h"
#include "support/terminal_bytes.h"

namespace bbs {
namespace {

using testing::CallerOptions;
using testing::EmulatedTerminal;

constexpr std::string_view kPromptText = "Press [Enter]";
constexpr std::string_view kCredit1 = "Ghost Meadow BBS advertisement";
constexpr std::string_view kCredit2 = "Call (555) 014-2288 - SysOp: Wolfhammer";

// The prompt's row on the terminal: row 19 of the page, one up on a terminal 24 rows high.
int prompt_row(const EmulatedTerminal& screen) {
  return screen.rows() == 24 && screen.columns() >= 80 ? 18 : 19;
}

using testing::shows_marquee;
using testing::shows_picture;

// `text` from (row, column) in bright white on black.
bool shows_in_white(const EmulatedTerminal& screen, int row, int column, std::string_view text) {
  if (screen.text_at(row, column, static_cast<int>(text.size())) != text) return false;
  for (int i = 0; i < static_cast<int>(text.size()); ++i) {
    const testing::ShownCell cell = screen.cell(row, column + i);
    if (cell.foreground != 15 || cell.background != 0) return false;
  }
  return true;
}

bool shows_prompt(const EmulatedTerminal& screen) {
  return shows_in_white(screen, prompt_row(screen), 35, kPromptText) && screen.cursor_visible() &&
         screen.cursor_row() == prompt_row(screen) &&
         screen.cursor_column() == 35 + static_cast<int>(kPromptText.size());
}

// The credits on rows 1 and 2 with nothing else on the screen.
bool shows_credits(const EmulatedTerminal& screen) {
  if (!shows_in_white(screen, 1, 1, kCredit1) || !shows_in_white(screen, 2, 1, kCredit2)) {
    return false;
  }
  const std::string text = screen.text();
  return text == std::string(kCredit1) + "\n" + std::string(kCredit2) + "\n" +
                     std::string(static_cast<std::size_t>(screen.rows() - 2), '\n');
}

struct CallerCase {
  const char* name;
  const char* terminal_type;
  int columns, rows;
  std::optional<testing::RightMargin> margin = std::nullopt;
  friend void PrintTo(const CallerCase& c, std::ostream* os) { *os << c.name; }
};

class CallerOfType : public ::testing::TestWithParam<CallerCase> {};

// The picture, the marquee's window, the prompt and the credits, each cell as the page has it,
// and nothing sent that the family does not know (a DEC terminal: 7-bit only, every update
// ending in ASCII).
TEST_P(CallerOfType, SeesTheWholeShowCellForCell) {
  const CallerCase& c = GetParam();
  testing::ShowDirectory show;
  testing::ServedShow served(show.path());
  testing::TelnetCaller caller(served, CallerOptions{.terminal_type = c.terminal_type,
                                                     .columns = c.columns,
                                                     .rows = c.rows,
                                                     .margin = c.margin});
  ASSERT_TRUE(caller.wait_for(shows_picture)) << caller.screen().text();
  ASSERT_TRUE(caller.wait_for(shows_marquee)) << caller.screen().text();
  ASSERT_TRUE(caller.wait_for(shows_prompt)) << caller.screen().text();
  caller.type("\r");
  ASSERT_TRUE(caller.wait_for(shows_credits)) << caller.screen().text();
  EXPECT_TRUE(caller.wait_until_closed());
  EXPECT_TRUE(caller.screen().cursor_visible());
  EXPECT_TRUE(caller.screen().pen_is_default());
  const TerminalProfile profile = profile_for_terminal_type(c.terminal_type);
  EXPECT_EQ(testing::stray_byte_for(caller.data(), profile), "");
  EXPECT_FALSE(testing::line_drawing_left_on(caller.data()));
}

INSTANTIATE_TEST_SUITE_P(
    TerminalTypes, CallerOfType,
    ::testing::Values(
        CallerCase{"vt100", "vt100", 80, 25}, CallerCase{"vt220", "VT220", 80, 25},
        CallerCase{"linux", "linux", 80, 25}, CallerCase{"bbs_64x20", "syncterm", 64, 20},
        CallerCase{"bbs_80x24", "syncterm", 80, 24}, CallerCase{"xterm_80x24", "xterm", 80, 24},
        // A web BBS client that ignores autowrap off and wraps at once, and a BBS
        // terminal program's emulation that keeps its cursor one past the margin.
        CallerCase{"bbs_wrapping_at_once", "ansi-bbs", 80, 25, testing::RightMargin::wraps_at_once},
        CallerCase{"bbs_one_past_the_margin_64x20", "ansi", 64, 20,
                   testing::RightMargin::one_past}),
    [](const ::testing::TestParamInfo<CallerCase>& info) { return info.param.name; });

// A dumb terminal gets the show as plain lines, no escape byte at all: the marquee's message
// broken at blanks, the answer echoed by the program as it is typed, Backspace erasing with BS,
// space, BS.
TEST(DumbCaller, GetsTheShowAsPlainLines) {
  testing::ShowDirectory show;
  testing::ServedShow served(show.path());
  testing::TelnetCaller caller(served, CallerOptions{.terminal_type = "dumb"});
  const std::string message_end = "Vaults of the\r\nLost\r\nPress [Enter]";
  ASSERT_TRUE(caller.wait_for([&](const EmulatedTerminal&) {
    return caller.data().find(message_end) != std::string::npos;
  })) << caller.data();
  caller.type("hix");
  ASSERT_TRUE(caller.wait_for([&](const EmulatedTerminal&) {
    return caller.data().ends_with("Press [Enter]hix");
  })) << caller.data();
  caller.type("\b");
  ASSERT_TRUE(caller.wait_for([&](const EmulatedTerminal&) {
    return caller.data().ends_with("Press [Enter]hix\b \b");
  })) << caller.data();
  caller.type("\r");
  EXPECT_TRUE(caller.wait_until_closed());
  const std::string expected =
      "Ghost Meadow BBS - (555) 014-2288 - SysOp: Wolfhammer - KRaQ World HQ - Harbour\r\n"
      "Net WHQ - VectorNet WHQ - TRoDz Member Board - Tempest! Site - Vaults of the\r\n"
      "Lost\r\n"
      "Press [Enter]hix\b \b\r\n"
      "Ghost Meadow BBS advertisement\r\n"
      "Call (555) 014-2288 - SysOp: Wolfhammer\r\n";
  EXPECT_EQ(caller.data(), expected);
}

struct LocalCase {
  const char* name;
  const char* term;
  std::vector<std::string> arguments;
  TerminalProfile profile;  // what the terminal must be sent
  friend void PrintTo(const LocalCase& c, std::ostream* os) { *os << c.name; }
};

class LocalTerminalOfType : public ::testing::TestWithParam<LocalCase> {};

// Locally TERM (or --terminal in its place) chooses the family by its lists: a BBS terminal over
// SSH gets code page 437, a DEC terminal 7-bit DEC sequences, with --charset in force.
TEST_P(LocalTerminalOfType, GetsTheShowItsTypeChooses) {
  const LocalCase& c = GetParam();
  testing::ShowDirectory show;
  testing::PtyOptions options = testing::in_directory(show.path());
  options.term = c.term;
  options.arguments = c.arguments;
  options.terminal_profile = c.profile;
  testing::PtySession session(options);
  ASSERT_TRUE(session.wait_for(shows_picture)) << session.screen().text();
  ASSERT_TRUE(session.wait_for(shows_marquee)) << session.screen().text();
  ASSERT_TRUE(session.wait_for(shows_prompt)) << session.screen().text();
  session.type("\r");
  ASSERT_TRUE(session.wait_for(shows_credits)) << session.screen().text();
  const testing::ExitResult result = session.wait_for_exit();
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(testing::stray_byte_for(session.output(), c.profile), "");
}

constexpr TerminalProfile kBbsCp437{.family = TerminalFamily::ansi_bbs,
                                    .characters = CharacterSet::cp437};
constexpr TerminalProfile kDec{.family = TerminalFamily::dec,
                               .characters = CharacterSet::dec_graphics};

INSTANTIATE_TEST_SUITE_P(
    TerminalTypes, LocalTerminalOfType,
    ::testing::Values(
        LocalCase{"syncterm", "syncterm", {}, profile_for_terminal_type("syncterm")},
        LocalCase{"terminal_option_under_xterm", "xterm", {"--terminal", "ansi-bbs"}, kBbsCp437},
        LocalCase{"vt100", "vt100", {}, kDec},
        LocalCase{"vt100_in_utf8",
                  "vt100",
                  {"--charset", "utf8"},
                  TerminalProfile{.family = TerminalFamily::dec, .characters = CharacterSet::utf8}},
        LocalCase{"unknown_type", "no-such-terminal", {}, TerminalProfile{}}),
    [](const ::testing::TestParamInfo<LocalCase>& info) { return info.param.name; });

// --idle serves the local terminal too: a prompt left without a key for that long gives the
// terminal back and ends the show, status 1.
TEST(LocalIdleLimit, EndsTheShowAtAPromptLeftAlone) {
  testing::ShowDirectory show;
  testing::PtyOptions options = testing::in_directory(show.path());
  options.arguments = {"--idle", "1"};
  testing::PtySession session(options);
  ASSERT_TRUE(session.wait_for(shows_prompt)) << session.screen().text();
  const testing::ExitResult result = session.wait_for_exit();
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(testing::not_given_back(session), "");
}

}  // namespace
}  // namespace bbs
