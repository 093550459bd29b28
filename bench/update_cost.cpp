/*
 * Prices an update by playing it cell by cell: a changed cell's move and glyph bytes go into a
 * scratch string, whose length joins the total. Cursor, pen and character set carry over from one
 * cell to the next, so a cell's cost depends on those counted before it. The other overloads only
 * fill in arguments for the one that does the counting.
 */
#include "update_cost.h"

#include <algorithm>
#include <string>

namespace bbs {

std::size_t update_lower_bound(const VideoBuffer& before, const VideoBuffer& after, ColourMode mode,
                               const CursorPlace& cursor, const Pen& pen, int rows, int columns) {
  // All of the profile but its colours stays at its defaults.
  return update_lower_bound(before, after, TerminalProfile{.colours = mode}, cursor, pen, rows,
                            columns);
}

std::size_t update_lower_bound(const VideoBuffer& before, const VideoBuffer& after,
                               const TerminalProfile& profile, const CursorPlace& cursor,
                               const Pen& pen, int rows, int columns) {
  std::size_t bytes = 0;
  CursorPlace place = cursor;
  Pen current = pen;
  bool line_drawing = false;
  std::string sequence;  // scratch: only its length is counted
  // With one page row above, terminal row 1 shows page row 2, and the page runs out one row
  // sooner.
  const int above = page_rows_above(rows, columns, after);
  const int last_row = std::min(kRows - above, rows);
  const int last_column = std::min(kColumns, columns);
  for (int row = 1; row <= last_row; ++row) {
    for (int column = 1; column <= last_column; ++column) {
      // The terminal's bottom-right cell is written only where that cannot scroll.
      if (row == rows && column == columns && !profile.writes_bottom_right) continue;
      const Cell& cell = after.at(row + above, column);
      // With columns 5, 6 and 9 changed, moves are paid for at 5 and 9; 6 follows on from 5.
      if (before.at(row + above, column) == cell) continue;
      sequence.clear();
      // Inside a run the cursor already stands on the cell, and the move costs nothing.
      place = append_cursor_move(sequence, place, row, column, profile.family,
                                 profile.positions_in_full);
      append_cell_bytes(sequence, current, line_drawing, cell, profile);
      bytes += sequence.size();
      place = cursor_after_glyph(place, columns);
    }
  }
  // An update ends with G0 in ASCII.
  if (line_drawing) bytes += kShiftBytes;
  return bytes;
}

std::size_t update_lower_bound(const TerminalShown& shown, const VideoBuffer& after,
                               ColourMode mode) {
  return update_lower_bound(shown, after, TerminalProfile{.colours = mode});
}

std::size_t update_lower_bound(const TerminalShown& shown, const VideoBuffer& after,
                               const TerminalProfile& profile) {
  return update_lower_bound(shown.page, after, profile, shown.cursor, shown.pen, shown.rows,
                            shown.columns);
}

}  // namespace bbs
