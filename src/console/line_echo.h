// The line being edited as the page shows it: each character at its cell in the current
// attribute, continuing at column 1 of the next row past column 80 and scrolling rows 1 to 24
// when it reaches the bottom.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "console/text_console.h"

namespace bbs {

struct LineOnScreen {
  // The screen row of each row the line has reached, the first one first. A row scrolled off
  // the top is 0. Rows are never given up within an attempt, even when the line gets shorter.
  std::vector<int> rows;
  int start_column = 1;  // column of the line's first cell, 1 to 80
  // The prompt filled its row up to column 80, so the line starts at column 1 of the next row.
  bool starts_after_full_row = false;
  std::string shown;  // the characters the line's cells hold now
};

// Starts the line at the console's cursor, right after the prompt.
LineOnScreen start_line_echo(TextConsole& console);

// Brings the line's cells up to date with `text`: rewrites from the first changed cell to the
// end, blanks the cells a shorter text no longer uses, and, when the text ends right after a
// character in column 80, writes a blank at column 1 of the next row, where the cursor goes.
void echo_line(TextConsole& console, LineOnScreen& screen, const std::string& text);

// Puts the console's cursor on the cell of the character at `index` of the line (the cell after
// the line when `index` is its length). The cell's row must have been reached by echo_line.
void place_cursor(TextConsole& console, const LineOnScreen& screen, std::size_t index);

}  // namespace bbs
