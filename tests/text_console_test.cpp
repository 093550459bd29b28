/*
 * Checks the 80 by 25 text console from its single operations up to the bytes a terminal receives.
 * Most tests put a known picture on the page of a console with a headless host, run one operation,
 * and compare cells, cursor and attribute with expected values or with a copy taken beforehand.
 * Operations that end the process run in a child, judged by exit status and, for the error report,
 * by output saved to a file and replayed in a terminal emulator. The last test runs random
 * operations and compares each update with a second rendering of the whole page.
 */
#include "console/text_console.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "console/error_locations.h"
#include "console/program_end.h"
#include "host/headless_host.h"
#include "support/temp_dir.h"
#include "support/vterm_screen.h"
#include "terminal/host_terminal.h"

namespace bbs {
namespace {

// A page of distinct, recognisable cells, so that any stray write shows.
TextConsole console_with_picture(Host& host) {
  // The letter advances by one per column and per row, so row r + 1 reads as row r shifted by one
  // letter. With 25 rows and a cycle of 26 letters no two rows have the same text, which lets the
  // scroll tests tell rows apart by text alone.
  TextConsole console{host};
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      console.page().at(row, column) = Cell{static_cast<std::uint8_t>('A' + (row + column) % 26),
                                            static_cast<std::uint8_t>(row)};
    }
  }
  return console;
}

// Takes the characters only; a test that cares about colour must look at the cells' attributes as
// well.
std::string row_text(const TextConsole& console, int row) {
  std::string text;
  for (int column = 1; column <= kColumns; ++column) {
    text += static_cast<char>(console.page().at(row, column).character);
  }
  return text;
}

TEST(PrintLine, PlacesTextAndMakesTheNewline) {
  struct Case {
    const char* name;
    int row, column;
    std::string text;
    int first_row, first_column;  // where the text's first character lands
    int cursor_row;               // after the newline, at column 1
  };
  // Ten characters from column 71 end in column 80, and the cursor must then be on row 6, not 7.
  // From column 75 only 6 columns are left, so all ten move to row 6. The 85 characters fill row 5
  // and put 5 on row 6, which leaves the cursor on row 7.
  const Case cases[] = {
      {"ends exactly in column 80: one newline, not two", 5, 71, "0123456789", 5, 71, 6},
      {"longer than the columns left: starts on the next row", 5, 75, "0123456789", 6, 1, 7},
      {"from column 1 a long text wraps", 5, 1, std::string(85, 'x'), 5, 1, 7},
      {"empty text: only the newline", 5, 40, "", 5, 40, 6},
      {"on row 23 no scroll", 23, 1, "abc", 23, 1, 24},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessHost host;
    TextConsole console = console_with_picture(host);
    const TextConsole before = console;
    locate(console, c.row, c.column);
    print_line(console, c.text);
    EXPECT_EQ(console.cursor_row, c.cursor_row);
    EXPECT_EQ(console.cursor_column, 1);
    int row = c.first_row;
    int column = c.first_column;
    for (char ch : c.text) {
      // Follows the wrap: the 81st of the 85 characters is expected at row 6, column 1.
      if (column > kColumns) {
        ++row;
        column = 1;
      }
      EXPECT_EQ(console.page().at(row, column), (Cell{static_cast<std::uint8_t>(ch), 0x07}));
      ++column;
    }
    // The cells after the text keep what they held.
    if (column <= kColumns) {
      // Compares the one cell right after the text. Text that ends in column 80 leaves column at
      // 81, outside the page, hence the condition.
      EXPECT_EQ(console.page().at(row, column), before.page().at(row, column));
    }
  }
}

// From row 24 the text is written first and then scrolls up to row 23 with the newline. From row
// 25 the text stays where it is, rows 1 to 24 scroll beneath it, and the cursor goes to row 24.
TEST(PrintLine, FromRow24Or25ScrollsRowsOneTo24AndLeavesRow25) {
  for (int row : {24, 25}) {
    SCOPED_TRACE(row);
    HeadlessHost host;
    TextConsole console = console_with_picture(host);
    const TextConsole before = console;
    locate(console, row, 1);
    print_line(console, "new");
    EXPECT_EQ(console.cursor_row, 24);
    EXPECT_EQ(console.cursor_column, 1);
    // Stops at 22 because row 23 receives row 24, which already holds the new text when printing
    // began there.
    for (int r = 1; r <= 22; ++r) EXPECT_EQ(row_text(console, r), row_text(before, r + 1));
    EXPECT_EQ(row_text(console, 24), std::string(80, ' '));
    if (row == 24) {
      EXPECT_EQ(row_text(console, 23).substr(0, 3), "new");
      EXPECT_EQ(row_text(console, 25), row_text(before, 25));
    } else {
      EXPECT_EQ(row_text(console, 23), row_text(before, 24));
      EXPECT_EQ(row_text(console, 25).substr(0, 3), "new");
    }
  }
}

TEST(SetForeground, FormsTheAttribute) {
  struct Case {
    int foreground;
    std::uint8_t attribute;
  };
  // Colours 0 to 15 go into the low four bits; from 16 on, bit 7 is set and 16 is taken off: 31
  // gives 0x80 + 15 = 0x8F.
  for (const Case& c :
       {Case{0, 0x00}, Case{7, 0x07}, Case{15, 0x0F}, Case{16, 0x80}, Case{31, 0x8F}}) {
    SCOPED_TRACE(c.foreground);
    HeadlessHost host;
    TextConsole console{host};
    set_foreground(console, c.foreground);
    EXPECT_EQ(console.attribute, c.attribute);
    locate(console, 3, 3);
    print_line(console, "x");
    EXPECT_EQ(console.page().at(3, 3), (Cell{'x', c.attribute}));
  }
}

TEST(SetForeground, OnlyTheBackgroundsLowThreeBitsReachTheAttribute) {
  HeadlessHost host;
  TextConsole console{host};
  // 9 & 7 is 1, which becomes the high digit, and 14 is the low digit 0xE: 0x1E. The background is
  // set first because the attribute is checked after set_foreground has formed it.
  console.background = 9;
  set_foreground(console, 14);
  EXPECT_EQ(console.attribute, 0x1E);
}

// 32 and -1 lie just outside the accepted colours 0 to 31. EXPECT_EXIT runs its block in a child
// process, so each block builds its own host and console.
TEST(ConsoleDeathTest, ValuesOutOfRangeEndWithIllegalFunctionCall) {
  EXPECT_EXIT(
      {
        HeadlessHost host;
        TextConsole console{host};
        set_foreground(console, 32);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(
      {
        HeadlessHost host;
        TextConsole console{host};
        set_foreground(console, -1);
      },
      ::testing::ExitedWithCode(1), "");
  struct Position {
    int row, column;
    bool label_line;
  };
  // The first four positions are one step outside each edge of the page. The last is on the page,
  // but row 25 is refused while the label line is on.
  for (const Position& p : {Position{0, 1, false}, Position{26, 1, false}, Position{1, 0, false},
                            Position{1, 81, false}, Position{25, 1, true}}) {
    SCOPED_TRACE(::testing::Message() << p.row << "," << p.column << " label " << p.label_line);
    EXPECT_EXIT(
        {
          HeadlessHost host;
          TextConsole console{host};
          set_label_line(console, p.label_line);
          locate(console, p.row, p.column);
        },
        ::testing::ExitedWithCode(1), "");
  }
}

TEST(Locate, AcceptsTheWholePageAndLeavesTheCursorHidden) {
  struct Position {
    int row, column;
    bool label_line;
  };
  for (const Position& p :
       {Position{1, 1, false}, Position{25, 80, false}, Position{24, 80, true}}) {
    HeadlessHost host;
    TextConsole console{host};
    set_label_line(console, p.label_line);
    locate(console, p.row, p.column);
    EXPECT_EQ(console.cursor_row, p.row);
    EXPECT_EQ(console.cursor_column, p.column);
    EXPECT_FALSE(console.cursor_visible);
  }
}

TEST(ClearScreen, BlanksEveryRowOrDrawsTheLabelLineOnRow25) {
  const std::string labels =
      "1       2       3       4       5       6       7       8       9       10      ";
  for (bool label_line : {false, true}) {
    SCOPED_TRACE(label_line);
    HeadlessHost host;
    TextConsole console = console_with_picture(host);
    // Sets the field directly instead of calling set_label_line, so row 25 can only get its labels
    // from clear_screen.
    console.label_line = label_line;
    set_foreground(console, 15);
    locate(console, 10, 10);
    clear_screen(console);
    for (int row = 1; row <= 24; ++row) EXPECT_EQ(row_text(console, row), std::string(80, ' '));
    EXPECT_EQ(row_text(console, 25), label_line ? labels : std::string(80, ' '));
    for (const Cell& cell : console.page().cells) EXPECT_EQ(cell.attribute, 0x0F);
    EXPECT_EQ(console.cursor_row, 1);
    EXPECT_EQ(console.cursor_column, 1);
  }
}

TEST(LabelLine, SwitchesRow25AndLeavesTheCursor) {
  HeadlessHost host;
  TextConsole console = console_with_picture(host);
  locate(console, 7, 9);
  set_label_line(console, true);
  EXPECT_EQ(row_text(console, 25).substr(0, 18), "1       2       3 ");
  // Each label takes 8 columns, so the tenth starts after 9 x 8 = 72 characters, in column 73.
  EXPECT_EQ(row_text(console, 25).substr(72), "10      ");
  set_label_line(console, false);
  EXPECT_EQ(row_text(console, 25), std::string(80, ' '));
  EXPECT_EQ(console.cursor_row, 7);
  EXPECT_EQ(console.cursor_column, 9);
}

TEST(ErrorReport, NamesTheErrorTheModuleAndTheAddress) {
  EXPECT_EQ(error_report_line(53, kLocationImageLoad),
            "File not found in module QT-RM5   at address 1F2E:0052");
  // The offset is written as four upper-case hex digits, padded with zeros: 0xABC becomes 0ABC.
  EXPECT_EQ(error_report_line(5, 0xABC),
            "Illegal function call in module QT-RM5   at address 1F2E:0ABC");
  EXPECT_EQ(error_report_line(62, kLocationLineInput).substr(0, 22), "Input past end of file");
  for (int unknown : {0, 1, 99, 255, -4}) {
    EXPECT_EQ(error_report_line(unknown, 0x52).substr(0, 18), "Unprintable error ");
  }
}

TEST(ErrorReport, StandsOnRow2OfAClearedScreenAndKeepsTheCellsColours) {
  testing::TempDir dir;
  const std::filesystem::path screen_file = dir.path() / "screen.out";
  // The child's console is gone once it exits, so its output goes to a file that the parent reads
  // afterwards.
  EXPECT_EXIT(
      {
        // Redirected input: no key wait.
        int input = open("/dev/null", O_RDONLY);
        int output = open(screen_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        HostTerminal host;
        EXPECT_TRUE(host_take_over(host, input, output));
        TextConsole console{host};
        clear_screen(console);
        fatal_error_report(console, 53, kLocationImageLoad);
      },
      ::testing::ExitedWithCode(1), "");
  std::ifstream in(screen_file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  testing::EmulatedTerminal terminal(25, 80);
  terminal.feed(bytes.str());
  EXPECT_EQ(terminal.text(),
            "\nFile not found in module QT-RM5   at address 1F2E:0052\n" + std::string(23, '\n'));
  EXPECT_EQ(terminal.cell(2, 1).foreground, 7);
  EXPECT_TRUE(terminal.cursor_visible());
  EXPECT_EQ(terminal.cursor_row(), 3);
  EXPECT_EQ(terminal.cursor_column(), 1);
}

// The console tells the host which cells it changed, and the renderer looks only at those: every
// operation must mark all it writes. After each update of a long random run of them the host's
// record of the terminal matches the page, and the bytes are those of a renderer comparing the
// whole page.
TEST(PageChanges, EveryOperationMarksWhatItWrites) {
  // The fixed seed lets a failing step be reproduced. Taking the remainder keeps results in 0 to n
  // - 1, so n must be positive.
  std::mt19937 engine(23);
  const auto below = [&engine](int n) { return static_cast<int>(engine() % n); };
  HeadlessHost host;
  TextConsole console = console_with_picture(host);
  // Carried through all steps beside the host's own record; resetting either one would make the
  // two outputs differ.
  TerminalShown whole_page;
  for (int step = 0; step < 3000; ++step) {
    // One text in three may reach 169 characters, enough to wrap over more than two rows; the
    // others have at most 11, and either kind can be empty.
    std::string text(static_cast<std::size_t>(below(3) == 0 ? below(170) : below(12)), ' ');
    for (char& c : text) c = static_cast<char>('a' + below(26));
    set_foreground(console, below(32));
    // Row 25 would end the process while the label line is on. The value is read before the
    // switch, so a change made in case 5 counts from the next step.
    const int last_row = console.label_line ? kScrollRows : kRows;
    switch (below(7)) {
      case 0:
      case 1:
        locate(console, 1 + below(last_row), 1 + below(kColumns));
        print_line(console, text);
        break;
      case 2:
        locate(console, 1 + below(last_row), 1 + below(kColumns));
        write_plain(console, text);
        break;
      case 3:
        for (char c : text) put_character(console, static_cast<std::uint8_t>(c));
        break;
      case 4:
        new_line(console);
        break;
      case 5:
        set_label_line(console, below(2) == 0);
        break;
      case 6:
        // Clears in about one step of 56, so that content builds up and scrolls in between.
        if (below(8) == 0) clear_screen(console);
        break;
    }
    // The cursor may still be on row 25 from before the label line came on.
    if (console.cursor_row > last_row) locate(console, last_row, 1);
    // Output accumulates over the run; this length marks where the bytes of the coming update
    // start.
    const std::size_t before = host.output.size();
    present(console);
    ASSERT_EQ(host.shown.page, console.memory.page) << "step " << step;
    std::string expected;
    ScreenRequest request{.page = &console.memory.page,
                          .cursor_row = console.cursor_row,
                          .cursor_column = console.cursor_column};
    render_update(whole_page, request, host.profile, expected);
    ASSERT_EQ(host.output.substr(before), expected) << "step " << step;
  }
}

}  // namespace
}  // namespace bbs
