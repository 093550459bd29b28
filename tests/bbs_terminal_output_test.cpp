// The show on a BBS terminal (SyncTERM and its kin): code page 437 bytes, the 16 colours with
// bright as bold, autowrap off while the show plays, and only the sequences ANSI-BBS knows. Read
// back by an emulator that wraps and scrolls as soon as the last column is written while
// autowrap is on, as those terminals do.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "render/glyphs.h"
#include "render/screen_output.h"
#include "support/terminal_bytes.h"
#include "support/vterm_screen.h"

namespace bbs {
namespace {

using testing::EmulatedTerminal;
using testing::stray_byte_for;

constexpr TerminalProfile kBbs{.family = TerminalFamily::ansi_bbs,
                               .characters = CharacterSet::cp437};

// A BBS terminal as a caller's terminal starts out, taken over.
std::unique_ptr<EmulatedTerminal> taken_over_terminal(int rows = kRows, int columns = kColumns) {
  auto terminal = std::make_unique<EmulatedTerminal>(rows, columns, kBbs);
  terminal->feed(take_over_sequence(TerminalFamily::ansi_bbs));
  return terminal;
}

// The page bytes of an output: everything but its CSI sequences, CR and LF.
std::string text_between_sequences(std::string_view out) {
  std::string text;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\x1b') {
      ++i;  // '['
      while (i + 1 < out.size() && !(out[i + 1] >= 0x40 && out[i + 1] <= 0x7E)) ++i;
      ++i;  // the final byte
    } else if (out[i] != '\r' && out[i] != '\n') {
      text += out[i];
    }
  }
  return text;
}

// The emulator the tests read BBS output back with behaves as those terminals do: a glyph in the
// last column wraps (and on the bottom row scrolls) at once while autowrap is on; with it off,
// as libvterm has it, the cursor stays in the last column and the next glyph overwrites it.
TEST(BbsTerminalOutput, TheEmulatorWrapsAsABbsTerminalDoes) {
  EmulatedTerminal wrapping(kRows, kColumns, kBbs);
  wrapping.feed("\x1b[1;1Htop\x1b[25;79HAB");
  EXPECT_EQ(wrapping.cursor_row(), kRows);
  EXPECT_EQ(wrapping.cursor_column(), 1);
  EXPECT_EQ(wrapping.text_at(24, 79, 2), "AB");  // scrolled up a row
  EXPECT_EQ(wrapping.text_at(1, 1, 3), "   ");

  EmulatedTerminal wrap_off(kRows, kColumns, kBbs);
  wrap_off.feed("\x1b[?7l\x1b[1;1Htop\x1b[25;79HAB");
  EXPECT_EQ(wrap_off.cursor_row(), kRows);
  EXPECT_EQ(wrap_off.cursor_column(), kColumns);
  wrap_off.feed("C\x1b[D");
  EXPECT_EQ(wrap_off.text_at(25, 79, 2), "AC");
  EXPECT_EQ(wrap_off.cursor_column(), kColumns - 1);
  EXPECT_EQ(wrap_off.text_at(1, 1, 3), "top");

  wrap_off.feed("\x1b[?7h\x1b[5;80HX");  // autowrap on again: the cursor goes on at once
  EXPECT_EQ(wrap_off.cursor_row(), 6);
  EXPECT_EQ(wrap_off.cursor_column(), 1);

  wrap_off.feed("\x1b[2J");  // the erase homes the cursor
  EXPECT_EQ(wrap_off.cursor_row(), 1);
  EXPECT_EQ(wrap_off.cursor_column(), 1);
}

// The test terminals that differ at the right margin: one that ignores autowrap off and moves on
// as soon as its last column is written (scrolling at the bottom right), and one that keeps its
// cursor one past the margin, so that a move left lands on the last column.
TEST(BbsTerminalOutput, TheEmulatorsMarginsDifferAsThoseTerminalsDo) {
  const TerminalProfile xterm{};
  const struct {
    const char* what;
    testing::RightMargin margin;
    const char* bytes;
    int row, column;
  } cases[] = {
      {"pending wrap: waits on the last column", testing::RightMargin::pending_wrap, "\x1b[3;79HAB",
       3, 80},
      {"pending wrap: a move left from the last column", testing::RightMargin::pending_wrap,
       "\x1b[3;79HAB\x1b[D", 3, 79},
      {"wraps at once, autowrap off ignored", testing::RightMargin::wraps_at_once,
       "\x1b[?7l\x1b[3;79HAB", 4, 1},
      {"one past: a move left lands on the last column", testing::RightMargin::one_past,
       "\x1b[3;79HAB\x1b[D", 3, 80},
      {"one past: two left", testing::RightMargin::one_past, "\x1b[3;79HAB\x1b[2D", 3, 79},
  };
  for (const auto& c : cases) {
    EmulatedTerminal terminal(kRows, kColumns, xterm, c.margin);
    terminal.feed(c.bytes);
    EXPECT_EQ(terminal.cursor_row(), c.row) << c.what;
    EXPECT_EQ(terminal.cursor_column(), c.column) << c.what;
    EXPECT_EQ(terminal.text_at(3, 79, 2), "AB") << c.what;
  }
  EmulatedTerminal scrolling(kRows, kColumns, xterm, testing::RightMargin::wraps_at_once);
  scrolling.feed("\x1b[?7l\x1b[1;1Htop\x1b[25;80HZ");
  EXPECT_EQ(scrolling.text_at(24, 80, 1), "Z") << "the bottom-right cell scrolls the screen";
  EXPECT_EQ(scrolling.text_at(1, 1, 3), "   ");
}

// Every character byte in every attribute: 65,536 cells over 33 pages, each drawn as an update
// from the one before, bottom-right cell and last column included. The terminal shows each
// page exactly and nothing but ANSI-BBS sequences and code page 437 bytes is sent.
TEST(BbsTerminalOutput, EveryByteInEveryColourShowsAsThePageHoldsIt) {
  auto terminal = taken_over_terminal();
  TerminalShown shown;
  constexpr int kPairs = 256 * 256;
  constexpr int kCells = kRows * kColumns;
  for (int first = 0; first < kPairs; first += kCells) {
    SCOPED_TRACE("cells from pair " + std::to_string(first));
    VideoBuffer page;
    for (int i = 0; i < kCells; ++i) {
      // Pair k holds byte k % 256 in attribute (k / 256 + 7 * byte) % 256: each byte meets every
      // attribute, and neighbouring cells differ in both.
      const int k = (first + i) % kPairs;
      const int byte = k % 256;
      page.cells[i] = Cell{static_cast<std::uint8_t>(byte),
                           static_cast<std::uint8_t>((k / 256 + 7 * byte) % 256)};
    }
    std::string out;
    render_update(shown, ScreenRequest{&page}, kBbs, out);
    terminal->feed(out);
    ASSERT_EQ(terminal->difference_from(page), "");
    ASSERT_EQ(stray_byte_for(out, kBbs), "");
  }
}

// Each cell goes out as one byte: 0x20-0x7E and 0x80-0xFE as they are (no UTF-8), 0x00 and 0xFF
// as a space, and each control byte as a printable look-alike or a space, never raw. On blue,
// which the terminal's erase does not give, every blank is written too.
TEST(BbsTerminalOutput, EachCellIsOneCodePage437Byte) {
  const std::array<std::uint8_t, 32> control_stand_ins = {
      ' ',  ' ', ' ',  ' ', ' ',  ' ', ' ',  0xF9,  // 00 blank, faces and suits, 07 bullet
      0xDB, 'o', 0xDB, ' ', ' ',  ' ', ' ',  '*',   // 08-0A bullets and circle, signs, notes, sun
      '>',  '<', '|',  '!', ' ',  ' ', 0xDC, '|',   // triangles, arrows, pilcrow, section, bar
      '^',  'v', '>',  '<', 0xC0, '-', '^',  'v',   // arrows, right angle, triangles
  };
  VideoBuffer page;
  page.cells.fill(Cell{' ', 0x17});
  std::string expected;
  for (int byte = 0; byte < 256; ++byte) {
    page.cells[byte] = Cell{static_cast<std::uint8_t>(byte), 0x17};
    std::uint8_t sent = static_cast<std::uint8_t>(byte);
    if (byte < 0x20) sent = control_stand_ins[byte];
    if (byte == 0x7F || byte == 0xFF) sent = ' ';
    expected += static_cast<char>(sent);
  }
  // All but the bottom-right cell, which is never written.
  expected += std::string(kRows * kColumns - 256 - 1, ' ');
  TerminalShown shown;
  std::string out;
  render_update(shown, ScreenRequest{&page}, kBbs, out);
  EXPECT_EQ(text_between_sequences(out), expected);
  EXPECT_EQ(stray_byte_for(out, kBbs), "");
  auto terminal = taken_over_terminal();
  terminal->feed(out);
  EXPECT_EQ(terminal->difference_from(page), "");
  EXPECT_EQ(terminal->bells(), 0);
}

// The last column of every row and the bottom-right cell, changed alone or with their
// neighbours, on a terminal that wraps at once unless autowrap is off: nothing wraps, nothing
// scrolls, and the cursor lands where it is asked for.
TEST(BbsTerminalOutput, LastColumnAndBottomRightNeverWrapOrScroll) {
  struct Change {
    const char* what;
    std::vector<std::pair<int, int>> cells;
    int cursor_row, cursor_column;
  };
  std::vector<Change> changes = {
      {"the bottom-right cell alone", {{25, 80}}, 25, 81},
      {"the last two cells of the bottom row", {{25, 79}, {25, 80}}, 1, 1},
      {"the end of row 24 and the start of row 25", {{24, 80}, {25, 1}}, 25, 2},
      {"the end of a row and the start of the next", {{7, 80}, {8, 1}, {8, 2}}, 7, 81},
      {"the top-left and the bottom-right cells", {{1, 1}, {25, 80}}, 25, 80},
  };
  Change column_80{"every cell of the last column", {}, 12, 81};
  for (int row = 1; row <= kRows; ++row) column_80.cells.push_back({row, kColumns});
  changes.push_back(column_80);

  VideoBuffer page;
  for (int i = 0; i < kRows * kColumns; ++i) {
    page.cells[i] = Cell{static_cast<std::uint8_t>('a' + i % 26), static_cast<std::uint8_t>(i)};
  }
  auto terminal = taken_over_terminal();
  TerminalShown shown;
  std::string out;
  render_update(shown, ScreenRequest{&page}, kBbs, out);
  terminal->feed(out);
  ASSERT_EQ(terminal->difference_from(page), "");
  int round = 0;
  for (const Change& change : changes) {
    SCOPED_TRACE(change.what);
    for (auto [row, column] : change.cells) {
      page.at(row, column) = Cell{static_cast<std::uint8_t>(0xB0 + round % 3),
                                  static_cast<std::uint8_t>(0x8F - round)};
    }
    ++round;
    out.clear();
    render_update(shown, ScreenRequest{&page, change.cursor_row, change.cursor_column, true}, kBbs,
                  out);
    terminal->feed(out);
    EXPECT_EQ(terminal->difference_from(page), "");
    EXPECT_EQ(stray_byte_for(out, kBbs), "");
    EXPECT_TRUE(terminal->cursor_visible());
    EXPECT_EQ(terminal->cursor_row(), change.cursor_row);
    EXPECT_EQ(terminal->cursor_column(), std::min(change.cursor_column, kColumns));
  }
}

// The pen on a BBS terminal: 30-37 and 40-47, bright as bold, blink as 5, and a reset wherever
// bold or blink has to go off (such terminals need not know 22 or 25).
TEST(BbsTerminalOutput, PenChangesUseBoldForBrightAndResetToEndIt) {
  struct Case {
    const char* what;
    Pen from;
    std::uint8_t to;
    const char* sgr;
  };
  const auto holding = [](std::uint8_t attribute) {
    return Pen{.known = true, .attribute = attribute};
  };
  const Case cases[] = {
      {"from an unknown pen", Pen{}, 0x07, "\x1b[0;37;40m"},
      {"from a reset pen, bright and blinking", Pen{.known = true, .reset = true}, 0x8F,
       "\x1b[1;5;37;40m"},
      {"grey to white: bold alone", holding(0x07), 0x0F, "\x1b[1m"},
      {"white to grey: a reset", holding(0x0F), 0x07, "\x1b[0;37;40m"},
      {"light blue to blue: a reset", holding(0x09), 0x01, "\x1b[0;34;40m"},
      {"blink on", holding(0x07), 0x87, "\x1b[5m"},
      {"blink off: a reset", holding(0x87), 0x07, "\x1b[0;37;40m"},
      {"yellow to light red on blue: the colour, bold kept", holding(0x1E), 0x1C, "\x1b[31m"},
      {"brown to yellow on red: bold alone", holding(0x46), 0x4E, "\x1b[1m"},
      {"the background only", holding(0x0E), 0x4E, "\x1b[41m"},
      {"bright off and blink on", holding(0x0E), 0x86, "\x1b[0;5;33;40m"},
      {"the same attribute", holding(0x6E), 0x6E, ""},
  };
  for (const Case& c : cases) {
    std::string out;
    append_pen_change(out, c.from, c.to, kBbs);
    EXPECT_EQ(out, c.sgr) << c.what;
  }
}

// Taking a BBS terminal over turns autowrap off and nothing else; giving it back sets default
// colours, puts the cursor at the given place (clamped to the page) by a CUP with both numbers,
// which every emulation takes, shows it and turns autowrap on again. xterm's family keeps its own
// sequences.
TEST(BbsTerminalOutput, TakeOverAndGiveBack) {
  EXPECT_EQ(take_over_sequence(TerminalFamily::ansi_bbs), "\x1b[?7l");
  const struct {
    int row, column;
    const char* bytes;
  } cases[] = {
      {20, 1, "\x1b[0m\x1b[20;1H\x1b[?25h\x1b[?7h"},
      {1, 1, "\x1b[0m\x1b[1;1H\x1b[?25h\x1b[?7h"},
      {25, 81, "\x1b[0m\x1b[25;80H\x1b[?25h\x1b[?7h"},
      {0, 0, "\x1b[0m\x1b[1;1H\x1b[?25h\x1b[?7h"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(give_back_sequence(TerminalFamily::ansi_bbs, c.row, c.column), c.bytes);
  }

  // Played through: the terminal afterwards writes in its defaults and wraps again.
  VideoBuffer page;
  page.cells.fill(Cell{0xDB, 0x9E});
  auto terminal = taken_over_terminal();
  TerminalShown shown;
  std::string out;
  render_update(shown, ScreenRequest{&page}, kBbs, out);
  out += give_back_sequence(TerminalFamily::ansi_bbs, 10, 80);
  EXPECT_EQ(stray_byte_for(out, kBbs), "");
  terminal->feed(out);
  EXPECT_TRUE(terminal->cursor_visible());
  EXPECT_TRUE(terminal->pen_is_default());
  EXPECT_EQ(terminal->cursor_row(), 10);
  EXPECT_EQ(terminal->cursor_column(), 80);
  terminal->feed("x");
  EXPECT_EQ(terminal->cursor_row(), 11);
  EXPECT_EQ(terminal->cursor_column(), 1);
}

// The cursor of a BBS terminal is shown and hidden, never given a shape.
TEST(BbsTerminalOutput, CursorIsShownOrHiddenWithoutAShape) {
  VideoBuffer page;
  TerminalShown shown;
  auto terminal = taken_over_terminal();
  for (CursorShape shape : {CursorShape::underline, CursorShape::lower_half}) {
    for (bool visible : {true, false, true}) {
      std::string out;
      render_update(shown, ScreenRequest{&page, 19, 48, visible, shape}, kBbs, out);
      EXPECT_EQ(out.find(" q"), std::string::npos);
      terminal->feed(out);
      EXPECT_EQ(terminal->cursor_visible(), visible);
    }
  }
}

}  // namespace
}  // namespace bbs
