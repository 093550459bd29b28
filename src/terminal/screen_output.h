// Escape-sequence output: turns the console's page, cursor and cursor shape into the VT/xterm
// bytes that bring a real terminal up to date, sending only what changed since the last update.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "page/screen_request.h"
#include "page/video_buffer.h"
#include "terminal/cursor_moves.h"
#include "terminal/pen.h"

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
// written where it could wrap or scroll.
void render_update(TerminalShown& shown, const ScreenRequest& request, ColourMode mode,
                   std::string& out);

// The bytes that give the terminal back: default colours, the cursor in its default shape,
// shown, at the given position (clamped to the page), and the private modes reset.
std::string give_back_sequence(int cursor_row, int cursor_column);

// Sent once when the console takes the terminal over: Alt keys arrive as an Esc prefix.
inline constexpr std::string_view kTakeOverSequence = "\x1b[?1036h";

}  // namespace bbs
