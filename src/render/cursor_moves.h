// Cursor moves: where the terminal's cursor is known to stand, and the shortest bytes that take
// it to a cell of the screen.
#pragma once

#include <cstddef>
#include <string>

#include "render/terminal_profile.h"

namespace bbs {

// The terminal's cursor as the bytes sent so far left it.
struct CursorPlace {
  bool known = false;  // false: anywhere, so only an absolute move is safe
  int row = 1;
  int column = 1;
  // A glyph was just written in the terminal's last column: terminals disagree on where the
  // cursor then stands (waiting to wrap on the last column, one past it, or on the next line at
  // once where autowrap is on or its reset ignored). Only CUP is used from there.
  bool pending_wrap = false;
  friend bool operator==(const CursorPlace&, const CursorPlace&) = default;
};

// Appends the shortest bytes that take the cursor from `from` to (row, column), which must lie
// on the terminal (1-based), and returns where it then stands. Nothing is appended when it is
// there already. Moves down by line feed never scroll, since the target row is on screen. A
// family without CHA and VPA (its row) is sent only CUP, CUU, CUD, CUF, CUB, CR and LF; from
// `pending_wrap` every family is sent CUP. With `positions_in_full` a CUP carries both its
// numbers, 1 included.
CursorPlace append_cursor_move(std::string& out, const CursorPlace& from, int row, int column,
                               TerminalFamily family = TerminalFamily::xterm,
                               bool positions_in_full = false);

// The bytes append_cursor_move appends, in a fixed buffer: a move is never longer than its CUP,
// at most 24 bytes.
struct CursorMoveBytes {
  char bytes[24];
  std::size_t size = 0;
};
CursorMoveBytes cursor_move_bytes(const CursorPlace& from, int row, int column,
                                  TerminalFamily family = TerminalFamily::xterm,
                                  bool positions_in_full = false);

// Where the cursor stands after a glyph is written from `at` on a terminal `columns` wide: the
// next column, or after the last column `pending_wrap`, to be placed by CUP.
CursorPlace cursor_after_glyph(const CursorPlace& at, int columns);

}  // namespace bbs
