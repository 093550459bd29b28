// Escape-sequence output: turns the console's page, cursor and cursor shape into the VT/xterm
// bytes, or a BBS terminal's ANSI-BBS and code page 437 bytes, that bring a real terminal up to
// date, sending only what changed since the last update.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "page/screen_request.h"
#include "page/video_buffer.h"
#include "render/cursor_moves.h"
#include "render/pen.h"
#include "render/plain_lines.h"
#include "render/terminal_profile.h"

namespace bbs {

// The shifts of G0 between ASCII and DEC Special Graphics.
inline constexpr std::string_view kLineDrawingSet = "\x1b(0";
inline constexpr std::string_view kAsciiSet = "\x1b(B";
inline constexpr std::size_t kShiftBytes = 3;

// How many rows of `page` a terminal of this size leaves out above its first row: 1 on a
// terminal exactly 24 rows high and at least 80 wide while the page's last row holds something
// (the picture: it shows rows 2-25, the first being sky), else 0 (the top-left part of the page
// that fits: the credits stand on rows 1 and 2).
int page_rows_above(int rows, int columns, const VideoBuffer& page);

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
  bool line_drawing = false;  // G0 holds DEC Special Graphics (only ever within an update)
  int rows_above = 0;         // the page's rows left out above the terminal (page_rows_above)
  PlainLinesShown plain{};    // what a terminal of plain lines has printed
  // The page is drawn with attribute bit 7 as a bright background (SGR 100-107 or their 256 and
  // true-colour forms), not blink; and SyncTERM's bright-background mode is set.
  bool bright_backgrounds = false;
  bool bright_background_mode = false;
  // The page's own colours it is drawn in (true colour only).
  std::optional<std::array<Rgb, 16>> palette{};
};

// Appends the bytes that write `cell` at the cursor, from a pen and a G0 set that it brings up
// to date: the pen change, a shift where the glyph's set differs, the glyph's bytes.
void append_cell_bytes(std::string& out, Pen& pen, bool& line_drawing, const Cell& cell,
                       const TerminalProfile& profile);

// Appends to `out` the bytes that make the terminal show `request`, and records the result in
// `shown`. The first update (shown.valid false) erases the whole terminal and draws every cell
// that fits on it at the top-left (on a terminal 24 rows high, the page's rows 2-25); later ones
// send only the cells that changed. Where many cells change and the page covers the whole
// terminal, the page is also drawn over an erase (ED) in the look of its commonest blanks (in a
// pen of that look where the profile says the terminal erases in the pen's background, else in
// the terminal's defaults where the family's row knows how they look), and the shorter bytes are
// sent. Nothing relies on where a terminal leaves its cursor after its last column (waiting to
// wrap, one past the margin, or on the next line at once, whatever autowrap was told): the next
// move is CUP. A family of plain lines is sent the page's rows as lines of text instead
// (render_plain_lines). The terminal's bottom-right cell is written only where the profile says
// that cannot scroll; elsewhere it keeps the erase's blank. Every update ends with G0 in ASCII;
// a glyph that DEC Special Graphics leaves as it is (an ASCII byte below 0x5F) is written in
// whichever set G0 holds.
void render_update(TerminalShown& shown, const ScreenRequest& request,
                   const TerminalProfile& profile, std::string& out);

// The bytes that take a terminal of `family` over, from its row of capabilities: at each
// take-over, and at one after a give-back it never received (it took nothing in time).
std::string_view take_over_sequence(TerminalFamily family);
std::string_view take_over_again_sequence(TerminalFamily family);

// The bytes that give a terminal of `family` back: default colours (and the default cursor shape
// where the family has shapes), the cursor at the given position (clamped to the page, by a CUP
// with both its numbers, which an Avatar emulation also takes) and shown, and the modes of the
// take-over as they were (xterm's metaSendsEscape restored to the value saved, a BBS terminal's
// autowrap on).
std::string give_back_sequence(TerminalFamily family, int cursor_row, int cursor_column,
                               bool bright_background_mode = false);

}  // namespace bbs
