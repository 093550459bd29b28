/*
 * Draws the line being edited into the console's cells and keeps LineOnScreen in step with them.
 * Arithmetic turns a character's index into a row entry and a column, and the rows list turns that
 * entry into a screen row, so a scroll only has to adjust the list. start_line_echo comes first,
 * then echo_line for each new text, then place_cursor, because adding a row moves the console's
 * cursor.
 */
#include "console/line_echo.h"

#include <algorithm>

namespace bbs {
namespace {

struct CellPosition {
  std::size_t row_index;  // into LineOnScreen::rows
  int column;
};

CellPosition position_of(const LineOnScreen& screen, std::size_t index) {
  // With the line starting at column 75, index 6 has offset 80: row entry 1, column 1.
  const std::size_t offset = static_cast<std::size_t>(screen.start_column - 1) + index;
  return {offset / kColumns, static_cast<int>(offset % kColumns) + 1};
}

// Moves the line onto one more row below its last, as a newline would: from row 24 (or 25)
// rows 1 to 24 scroll up, taking the line's earlier rows with them.
void add_row(TextConsole& console, LineOnScreen& screen) {
  const int last = screen.rows.back();
  const bool scrolls = last >= kScrollRows;
  // The cursor may stand on an earlier row of the line, and the new row must follow the last one.
  console.cursor_row = last;
  new_line(console);
  if (scrolls) {
    // Row 25 does not scroll and keeps its number; row 1 becomes 0 and then stays 0.
    for (int& row : screen.rows) {
      if (row >= 1 && row <= kScrollRows) --row;
    }
  }
  screen.rows.push_back(console.cursor_row);
}

void reach_row(TextConsole& console, LineOnScreen& screen, std::size_t row_index) {
  while (screen.rows.size() <= row_index) add_row(console, screen);
}

void put_cell(TextConsole& console, const LineOnScreen& screen, std::size_t index,
              std::uint8_t character) {
  const CellPosition at = position_of(screen, index);
  const int row = screen.rows[at.row_index];
  if (row == 0) return;
  set_cell(console, row, at.column, Cell{character, console.attribute});
}

}  // namespace

LineOnScreen start_line_echo(TextConsole& console) {
  LineOnScreen screen;
  screen.rows.push_back(console.cursor_row);
  if (console.cursor_column > kColumns) {
    add_row(console, screen);
    // Drops the prompt's own row, so that entry 0 is the row of the line's first cell.
    screen.rows.erase(screen.rows.begin());
    screen.starts_after_full_row = true;
  } else {
    screen.start_column = console.cursor_column;
  }
  echo_line(console, screen, "");
  return screen;
}

void echo_line(TextConsole& console, LineOnScreen& screen, const std::string& text) {
  // Rows are added before any cell is written, because a scroll changes the row numbers that
  // put_cell looks up.
  reach_row(console, screen, position_of(screen, text.size()).row_index);
  // From "ABCD" to "ABD" the first change is index 2: D is written there and index 3 is blanked.
  const std::size_t first_change = static_cast<std::size_t>(
      std::mismatch(text.begin(), text.end(), screen.shown.begin(), screen.shown.end()).first -
      text.begin());
  for (std::size_t i = first_change; i < text.size(); ++i) {
    put_cell(console, screen, i, static_cast<std::uint8_t>(text[i]));
  }
  for (std::size_t i = text.size(); i < screen.shown.size(); ++i) put_cell(console, screen, i, ' ');
  const bool ends_after_column_80 = position_of(screen, text.size()).column == 1 &&
                                    (!text.empty() || screen.starts_after_full_row);
  if (ends_after_column_80) put_cell(console, screen, text.size(), ' ');
  screen.shown = text;
}

void place_cursor(TextConsole& console, const LineOnScreen& screen, std::size_t index) {
  const CellPosition at = position_of(screen, index);
  console.cursor_row = screen.rows[at.row_index];
  console.cursor_column = at.column;
}

}  // namespace bbs
