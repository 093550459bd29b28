// Escape-sequence output: turns the console's page, cursor and cursor shape into the VT/xterm
// bytes, or a BBS terminal's ANSI-BBS and code page 437 bytes, that bring a real terminal up to
// date, sending only what changed since the last update.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "page/screen_request.h"
#include "page/video_buffer.h"
#include "terminal/cursor_moves.h"
#include "terminal/pen.h"
#include "terminal/terminal_profile.h"

namespace bbs {

// Chooses the colour mode from the values of COLORTERM and TERM (either may be null).
ColourMode colour_mode_from_environment(const char* colorterm, const char* term);

// What the terminal is known to show, kept between updates.
struct TerminalShown {
  bool valid = false;  // false until the first update, and after a resize: then all is redrawn
  int rows = kRows;    // the terminal's size; cells outside it are not sent
  int columns = kColumns;
  VideoBuffer page{};
  // The terminal's own cursor and pen, as the last update left them.
  CursorPlace cursor{};
  Pen pen{};
  bool cursor_visible = true;  // the terminal's cursor is visible until we hide it
  bool shape_set = false;      // whether we have changed the cursor's shape
  CursorShape cursor_shape = CursorShape::underline;
};

// Appends to `out` the bytes that make the terminal show `request`, and records the result in
// `shown`. The first update (shown.valid false) erases the whole terminal and draws every cell
// that fits on it at the top-left; later ones send only the cells that changed. Nothing is ever
// written where it could wrap or scroll: xterm's family waits to wrap after the last column and
// is never sent a glyph while it waits; a BBS terminal wraps at once unless its autowrap is off,
// which its take-over sequence sees to.
void render_update(TerminalShown& shown, const ScreenRequest& request,
                   const TerminalProfile& profile, std::string& out);

// The same for the xterm family in UTF-8 with colours sent in `mode`.
void render_update(TerminalShown& shown, const ScreenRequest& request, ColourMode mode,
                   std::string& out);

// The bytes that give the terminal back: default colours, the cursor in its default shape,
// shown, at the given position (clamped to the page), and metaSendsEscape restored to the value
// saved at take-over.
std::string give_back_sequence(int cursor_row, int cursor_column);

// Sent each time the console takes a terminal of xterm's family over: metaSendsEscape saved as
// the user had it, then set, so that Alt keys arrive as an Esc prefix. A terminal that knows
// neither sequence ignores both.
inline constexpr std::string_view kTakeOverSequence = "\x1b[?1036s\x1b[?1036h";

// Sent instead when a terminal of xterm's family is taken over again after a give-back it never
// received (it took nothing in time): the value saved at the last take-over is still the user's,
// so it is only set again.
inline constexpr std::string_view kTakeOverAgainSequence = "\x1b[?1036h";

// Sent once when the console takes a BBS terminal over: autowrap off, so that a glyph written in
// the last column leaves the cursor there and the bottom-right cell never scrolls the screen.
inline constexpr std::string_view kBbsTakeOverSequence = "\x1b[?7l";

// The take-over bytes for a terminal of `family`: kTakeOverSequence or kBbsTakeOverSequence.
std::string_view take_over_sequence(TerminalFamily family);

// The give-back bytes for a terminal of `family`: for xterm's, `give_back_sequence` above; for a
// BBS terminal default colours (SGR 0), the cursor at the given position (clamped to the page)
// and shown, and autowrap on again.
std::string give_back_sequence(TerminalFamily family, int cursor_row, int cursor_column);

}  // namespace bbs
