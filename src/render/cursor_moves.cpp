// Sequences this file sends (CSI = ESC [; a count or position of 1 is left out):
//   CSI r;c H         CUP, cursor to row r, column c ("CSI H" the top-left, "CSI r H" column 1,
//                     both numbers always where the profile says positions_in_full)
//   CSI n A / B       CUU / CUD, n rows up / down
//   CSI n C / D       CUF / CUB, n columns right / left
//   CSI c G           CHA, to column c of the same row (where the family's row has it)
//   CSI r d           VPA, to row r in the same column (where the family's row has it)
//   CR, CR LF...      to column 1 of the same row / of a row below (LF only after CR)
// The move is chosen by the lengths of its candidates, counted from their numbers' digits, and
// only the one chosen is written.
#include "render/cursor_moves.h"

#include "render/decimal.h"
#include "render/terminal_families.h"

namespace bbs {
namespace {

int digits(int n) {
  if (n < 10) return 1;
  if (n < 100) return 2;
  if (n < 1000) return 3;
  int count = 4;
  for (n /= 10000; n > 0; n /= 10) ++count;
  return count;
}

// ESC [ n final, the count left out when 1.
int csi_size(int n) {
  return 3 + (n != 1 ? digits(n) : 0);
}

int cup_size(int row, int column, bool in_full) {
  if (in_full) return 4 + digits(row) + digits(column);
  return 3 + (row != 1 ? digits(row) : 0) + (column != 1 ? 1 + digits(column) : 0);
}

// One part of a move: along the column or along the row.
struct Step {
  enum class Kind : unsigned char { none, carriage_return, csi } kind = Kind::none;
  char final_byte = 0;
  int count = 0;
  int size = 0;
};

Step csi_step(int count, char final_byte) {
  return Step{Step::Kind::csi, final_byte, count, csi_size(count)};
}

// The shortest move within the column, keeping the column (CUU, CUD or VPA, the relative move
// where they tie). Line feeds are no such move: the terminal's line discipline usually turns each
// into CR LF (ONLCR).
Step vertical_step(int from, int to, bool column_and_row_moves) {
  if (from == to) return {};
  const Step relative = to < from ? csi_step(from - to, 'A') : csi_step(to - from, 'B');
  if (!column_and_row_moves) return relative;
  const Step absolute = csi_step(to, 'd');
  return absolute.size < relative.size ? absolute : relative;
}

// The shortest move within the row, keeping the row (CR, CHA, CUF or CUB, CHA where they tie).
Step horizontal_step(int from, int to, bool column_and_row_moves) {
  if (from == to) return {};
  if (to == 1) return Step{Step::Kind::carriage_return, 0, 0, 1};
  const Step relative = to > from ? csi_step(to - from, 'C') : csi_step(from - to, 'D');
  if (!column_and_row_moves) return relative;
  const Step absolute = csi_step(to, 'G');
  return relative.size < absolute.size ? relative : absolute;
}

// The candidates, in the order they are preferred when their lengths tie.
enum class Way : unsigned char {
  absolute,            // CUP
  relative,            // along the column, then along the row
  return_then_column,  // CR, along the column, then from column 1
  return_then_feeds,   // CR, LF for each row down, then from column 1
};

struct Move {
  Way way = Way::absolute;
  Step vertical;
  Step horizontal;
  int size = 0;
};

Move absolute_move(int row, int column, bool in_full) {
  return Move{Way::absolute, {}, {}, cup_size(row, column, in_full)};
}

// The shortest move from `from` to (row, column); `from` known and not waiting to wrap.
Move shortest_move(const CursorPlace& from, int row, int column, TerminalFamily family,
                   bool in_full) {
  const bool moves = capabilities_of(family).column_and_row_moves;
  Move best = absolute_move(row, column, in_full);
  // Vertical and horizontal moves leave each other's coordinate alone: the best of each adds up.
  const Step vertical = vertical_step(from.row, row, moves);
  const Step horizontal = horizontal_step(from.column, column, moves);
  if (vertical.size + horizontal.size < best.size) {
    best = Move{Way::relative, vertical, horizontal, vertical.size + horizontal.size};
  }
  // Line feeds after a carriage return land in column 1 whether or not the line discipline adds
  // a CR of its own.
  const Step across = horizontal_step(1, column, moves);
  if (1 + vertical.size + across.size < best.size) {
    best = Move{Way::return_then_column, vertical, across, 1 + vertical.size + across.size};
  }
  if (row > from.row && 1 + (row - from.row) + across.size < best.size) {
    best = Move{Way::return_then_feeds, {}, across, 1 + (row - from.row) + across.size};
  }
  return best;
}

char* put_step(char* to, const Step& step) {
  switch (step.kind) {
    case Step::Kind::none:
      break;
    case Step::Kind::carriage_return:
      *to++ = '\r';
      break;
    case Step::Kind::csi:
      *to++ = '\x1b';
      *to++ = '[';
      if (step.count != 1) to = write_decimal(to, step.count);
      *to++ = step.final_byte;
      break;
  }
  return to;
}

// Writes the move chosen; it is never longer than its CUP, at most 24 bytes.
char* put_move(char* to, const Move& move, int row, int column, int rows_down, bool in_full) {
  switch (move.way) {
    case Way::absolute:
      *to++ = '\x1b';
      *to++ = '[';
      if (row != 1 || in_full) to = write_decimal(to, row);
      if (column != 1 || in_full) {
        *to++ = ';';
        to = write_decimal(to, column);
      }
      *to++ = 'H';
      return to;
    case Way::relative:
      return put_step(put_step(to, move.vertical), move.horizontal);
    case Way::return_then_column:
      *to++ = '\r';
      return put_step(put_step(to, move.vertical), move.horizontal);
    case Way::return_then_feeds:
      *to++ = '\r';
      for (int i = 0; i < rows_down; ++i) *to++ = '\n';
      return put_step(to, move.horizontal);
  }
  return to;
}

bool stands_at(const CursorPlace& from, int row, int column) {
  return from.known && !from.pending_wrap && from.row == row && from.column == column;
}

}  // namespace

CursorMoveBytes cursor_move_bytes(const CursorPlace& from, int row, int column,
                                  TerminalFamily family, bool positions_in_full) {
  CursorMoveBytes move;
  if (stands_at(from, row, column)) return move;
  // Not after the last column: there only CUP is sure of where it lands.
  const Move chosen = from.known && !from.pending_wrap
                          ? shortest_move(from, row, column, family, positions_in_full)
                          : absolute_move(row, column, positions_in_full);
  const char* end = put_move(move.bytes, chosen, row, column, row - from.row, positions_in_full);
  move.size = static_cast<std::size_t>(end - move.bytes);
  return move;
}

CursorPlace append_cursor_move(std::string& out, const CursorPlace& from, int row, int column,
                               TerminalFamily family, bool positions_in_full) {
  const CursorMoveBytes move = cursor_move_bytes(from, row, column, family, positions_in_full);
  out.append(move.bytes, move.size);
  return CursorPlace{.known = true, .row = row, .column = column};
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
