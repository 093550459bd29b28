// Cursor moves, checked by where a real terminal emulator then writes a character, and by their
// length against the shortest move known for each case.
#include "render/cursor_moves.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

#include "support/terminal_bytes.h"
#include "support/vterm_screen.h"

namespace bbs {
namespace {

using testing::EmulatedTerminal;

// Puts the emulator's cursor where `place` says: for a pending wrap, by writing a character in
// the last column.
std::string reach(const CursorPlace& place) {
  std::string out = "\x1b[" + std::to_string(place.row) + ";" + std::to_string(place.column) + "H";
  if (place.pending_wrap) out += "#";
  return out;
}

CursorPlace at(int row, int column) {
  return CursorPlace{.known = true, .row = row, .column = column};
}
CursorPlace waiting_to_wrap(int row, int columns) {
  return CursorPlace{.known = true, .row = row, .column = columns, .pending_wrap = true};
}

// From any place, pending wrap included, a move lands exactly on its target, whether or not the
// line discipline turns LF into CR LF: a character written next appears there and nowhere
// else, and nothing scrolls. On a terminal one column wide every cell written leaves the cursor
// waiting to wrap where it stands.
TEST(CursorMoves, LandOnTheTarget) {
  std::mt19937 engine(11);
  for (auto [rows, columns] : {std::pair{25, 80}, {20, 60}, {3, 1}}) {
    EmulatedTerminal terminal(rows, columns);
    for (int sample = 0; sample < 1500; ++sample) {
      const int from_row = 1 + static_cast<int>(engine() % rows);
      const bool pending = engine() % 4 == 0;
      const CursorPlace from = pending ? waiting_to_wrap(from_row, columns)
                                       : at(from_row, 1 + static_cast<int>(engine() % columns));
      // Targets near the start are the interesting ones: short relative moves and line feeds.
      const int row = engine() % 2
                          ? 1 + static_cast<int>(engine() % rows)
                          : std::clamp(from.row + static_cast<int>(engine() % 7) - 3, 1, rows);
      const int column =
          engine() % 2 ? 1 + static_cast<int>(engine() % columns)
                       : std::clamp(from.column + static_cast<int>(engine() % 7) - 3, 1, columns);
      std::string move;
      const CursorPlace there = append_cursor_move(move, from, row, column);
      ASSERT_EQ(there, at(row, column));
      SCOPED_TRACE("from " + std::to_string(from.row) + "," + std::to_string(from.column) +
                   (pending ? " waiting to wrap" : "") + " to " + std::to_string(row) + "," +
                   std::to_string(column));
      for (const std::string& sent : {move, testing::through_line_discipline(move)}) {
        terminal.feed("\x1b[H\x1b[2J" + reach(from));
        terminal.feed(sent + "@");
        ASSERT_EQ(terminal.cell(row, column).glyph, U'@');
        const bool same = from.row == row && from.column == column;
        ASSERT_EQ(terminal.cell(from.row, from.column).glyph, same ? U'@' : pending ? U'#' : U' ');
        ASSERT_EQ(terminal.text().find('@'), terminal.text().rfind('@'));
      }
    }
  }
}

TEST(CursorMoves, TakeTheShortestWay) {
  struct Case {
    const char* name;
    CursorPlace from;
    int row, column;
    std::size_t bytes;
  };
  const Case cases[] = {
      {"already there", at(5, 10), 5, 10, 0},
      {"column 1 by CR", at(5, 10), 5, 1, 1},
      {"next row by CUD", at(5, 10), 6, 10, 3},
      {"start of a later row by CR LF LF", at(5, 10), 7, 1, 3},
      {"two rows down, column 2", at(5, 10), 7, 2, 6},
      {"a few columns right by CUF", at(5, 10), 5, 13, 4},
      {"far left by CHA", at(5, 70), 5, 5, 4},
      {"marquee window start", at(19, 64), 19, 17, 5},
      {"top-left by bare CUP", at(20, 30), 1, 1, 3},
      {"far up by VPA", at(20, 30), 3, 30, 4},
      {"one right by bare CUF", at(1, 1), 1, 2, 3},
      {"from nowhere by CUP", CursorPlace{}, 19, 17, 8},
      {"from nowhere to row 1", CursorPlace{}, 1, 40, 6},
      // After the last column terminals disagree on where the cursor is: only CUP is sure.
      {"waiting to wrap, next row by CUP", waiting_to_wrap(19, 80), 20, 1, 5},
      {"waiting to wrap, one left by CUP", waiting_to_wrap(19, 80), 19, 79, 8},
      {"waiting to wrap, home", waiting_to_wrap(25, 80), 1, 1, 3},
  };
  for (const Case& c : cases) {
    std::string move;
    append_cursor_move(move, c.from, c.row, c.column);
    EXPECT_EQ(move.size(), c.bytes) << c.name;
  }
}

}  // namespace
}  // namespace bbs
