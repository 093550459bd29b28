// Sequences this file sends (CSI = ESC [; a count or position of 1 is left out):
//   CSI r;c H         CUP, cursor to row r, column c ("CSI H" the top-left, "CSI r H" column 1)
//   CSI n A / B       CUU / CUD, n rows up / down
//   CSI n C / D       CUF / CUB, n columns right / left
//   CSI c G           CHA, to column c of the same row (where the family's row has it)
//   CSI r d           VPA, to row r in the same column (where the family's row has it)
//   CR, CR LF...      to column 1 of the same row / of a row below (LF only after CR)
#include "terminal/cursor_moves.h"

#include <string_view>

#include "terminal/terminal_families.h"

namespace bbs {
namespace {

std::string csi(int n, char final_byte) {
  std::string s = "\x1b[";
  if (n != 1) s += std::to_string(n);
  s += final_byte;
  return s;
}

std::string absolute_move(int row, int column) {
  std::string s = "\x1b[";
  if (row != 1) s += std::to_string(row);
  if (column != 1) {
    s += ';';
    s += std::to_string(column);
  }
  s += 'H';
  return s;
}

const std::string& shorter(const std::string& a, const std::string& b) {
  return b.size() < a.size() ? b : a;
}

// The shortest move within the column, keeping the column (CUU, CUD or VPA). Line feeds are no
// such move: the terminal's line discipline usually turns each into CR LF (ONLCR).
std::string vertical_move(int from, int to, TerminalFamily family) {
  if (from == to) return {};
  std::string relative = to < from ? csi(from - to, 'A') : csi(to - from, 'B');
  if (!capabilities_of(family).column_and_row_moves) return relative;
  return shorter(relative, csi(to, 'd'));
}

// The shortest move within the row, keeping the row (CR, CHA, CUF or CUB).
std::string horizontal_move(int from, int to, TerminalFamily family) {
  if (from == to) return {};
  if (to == 1) return "\r";
  std::string relative = to > from ? csi(to - from, 'C') : csi(from - to, 'D');
  if (!capabilities_of(family).column_and_row_moves) return relative;
  return shorter(csi(to, 'G'), relative);
}

// Moves written one after the other. (Appending, rather than operator+, also keeps GCC 12's
// -Wrestrict false alarm on string concatenation away from optimised builds.)
std::string joined(std::string_view a, std::string_view b, std::string_view c = {}) {
  std::string moves;
  moves.reserve(a.size() + b.size() + c.size());
  moves.append(a).append(b).append(c);
  return moves;
}

}  // namespace

CursorPlace append_cursor_move(std::string& out, const CursorPlace& from, int row, int column,
                               TerminalFamily family) {
  const CursorPlace there{.known = true, .row = row, .column = column};
  if (from.known && !from.pending_wrap && from.row == row && from.column == column) return there;
  std::string best = absolute_move(row, column);
  if (from.known && !from.pending_wrap) {
    // Vertical and horizontal moves leave each other's coordinate alone: the best of each adds up.
    best = shorter(best, joined(vertical_move(from.row, row, family),
                                horizontal_move(from.column, column, family)));
  }
  // Line feeds after a carriage return land in column 1 whether or not the line discipline adds
  // a CR of its own. Not after the last column: there only CUP is sure of where it lands.
  if (from.known && !from.pending_wrap) {
    const std::string across = horizontal_move(1, column, family);
    best = shorter(best, joined("\r", vertical_move(from.row, row, family), across));
    if (row > from.row) {
      best = shorter(best, joined("\r", std::string(row - from.row, '\n'), across));
    }
  }
  out += best;
  return there;
}

CursorPlace cursor_after_glyph(const CursorPlace& at, int columns) {
  CursorPlace after = at;
  if (at.column < columns) {
    ++after.column;
  } else {
    after.pending_wrap = true;
  }
  return after;
}

}  // namespace bbs
