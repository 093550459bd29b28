#include "update_cost.h"

#include <algorithm>
#include <string>

#include "terminal/glyphs.h"

namespace bbs {

std::size_t update_lower_bound(const VideoBuffer& before, const VideoBuffer& after, ColourMode mode,
                               const CursorPlace& cursor, const Pen& pen, int rows, int columns) {
  std::size_t bytes = 0;
  CursorPlace place = cursor;
  Pen current = pen;
  std::string sequence;  // scratch: only its length is counted
  const int last_row = std::min(kRows, rows);
  const int last_column = std::min(kColumns, columns);
  for (int row = 1; row <= last_row; ++row) {
    for (int column = 1; column <= last_column; ++column) {
      const Cell& cell = after.at(row, column);
      if (before.at(row, column) == cell) continue;
      sequence.clear();
      // Inside a run the cursor already stands on the cell, and the move costs nothing.
      place = append_cursor_move(sequence, place, row, column);
      append_pen_change(sequence, current, cell.attribute, mode);
      current = Pen{.known = true, .attribute = cell.attribute};
      bytes += sequence.size() + glyph_utf8(cell.character).size();
      if (column >= columns) {
        place.pending_wrap = true;
      } else {
        ++place.column;
      }
    }
  }
  return bytes;
}

std::size_t update_lower_bound(const TerminalShown& shown, const VideoBuffer& after,
                               ColourMode mode) {
  return update_lower_bound(shown.page, after, mode, shown.cursor, shown.pen, shown.rows,
                            shown.columns);
}

}  // namespace bbs
