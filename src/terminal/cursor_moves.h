// Cursor moves: where the terminal's cursor is known to stand, and the shortest bytes that take
// it to a cell of the screen.
#pragma once

#include <string>

#include "terminal/terminal_profile.h"

namespace bbs {

// The terminal's cursor as the bytes sent so far left it.
struct CursorPlace {
  bool known = false;  // false: anywhere, so only an absolute move is safe
  int row = 1;
  int column = 1;
  // A glyph was just written in the terminal's last column: the cursor waits there to wrap, and
  // terminals disagree on what a relative move does from that state. Only CR and CUP are used.
  bool pending_wrap = false;
  friend bool operator==(const CursorPlace&, const CursorPlace&) = default;
};

// Appends the shortest bytes that take the cursor from `from` to (row, column), which must lie
// on the terminal (1-based), and returns where it then stands. Nothing is appended when it is
// there already. Moves down by line feed never scroll, since the target row is on screen. A BBS
// terminal is sent only the moves ANSI-BBS has: CUP, CUU, CUD, CUF, CUB, CR and LF.
CursorPlace append_cursor_move(std::string& out, const CursorPlace& from, int row, int column,
                               TerminalFamily family = TerminalFamily::xterm);

// Where the cursor stands after a glyph is written from `at` on a terminal `columns` wide: the
// next column, or in the last column: waiting there to wrap (xterm), or simply there (a BBS
// terminal with autowrap off).
CursorPlace cursor_after_glyph(const CursorPlace& at, int columns,
                               TerminalFamily family = TerminalFamily::xterm);

}  // namespace bbs
