// A real terminal emulator (libvterm) that test output is fed into, read back cell by cell.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "page/video_buffer.h"
#include "render/screen_output.h"

struct VTerm;
struct VTermScreen;

namespace bbs::testing {

// One cell as the emulator shows it. Colours are text-mode colour numbers 0-15 recovered from
// what the terminal was sent in `mode` (-1: the terminal's default colour, -2: a colour no
// text-mode colour sends).
struct ShownCell {
  char32_t glyph = ' ';
  int foreground = -1;
  int background = -1;
  bool blink = false;
  bool reverse = false;
  friend bool operator==(const ShownCell&, const ShownCell&) = default;
};

// What a terminal does with its cursor after a glyph is written in its last column.
enum class RightMargin {
  // xterm's and libvterm's way (and a VT100's): the cursor waits on the last column to wrap
  // before the next glyph, while autowrap is on; a relative move starts from the last column.
  pending_wrap,
  // A BBS terminal's (SyncTERM's) way: while autowrap is on (until CSI ? 7 l, and after
  // CSI ? 7 h) the cursor moves to the start of the next line at once, scrolling the screen on
  // the bottom row; with it off the cursor stays on the last column.
  wraps_at_once_unless_off,
  // A web BBS client's way: it ignores CSI ? 7 l and always moves on at once.
  wraps_at_once,
  // A BBS terminal program's ANSI emulation: the cursor is kept one past the margin, so that
  // CSI D lands on the last column, not the one before it.
  one_past,
};

class EmulatedTerminal {
 public:
  // An xterm kin's terminal, whose bottom-right cell shows what the page holds there.
  EmulatedTerminal(int rows, int columns, ColourMode mode = ColourMode::ansi16);
  // A terminal of `profile`. In code page 437 each byte 0x80-0xFF fed is taken as its code page
  // 437 character (libvterm itself reads UTF-8); a BBS terminal shows the glyph of a control
  // byte other than NUL, BEL, BS, TAB, LF, CR, Ctrl-Z and ESC, as SyncTERM does. A terminal sent
  // bright as bold (a BBS or DEC terminal, the Linux console) shows bold in the 8 basic colours as
  // the bright ones. A BBS terminal behaves as SyncTERM's emulation does where it differs from
  // libvterm's: its right margin `wraps_at_once_unless_off` unless `margin` says otherwise, CSI
  // 2 J also homes the cursor, and its defaults are light grey on black. Unless the profile says
  // it erases in the pen's background, an erase sent in any other pen than the defaults is a
  // difference. Other families keep libvterm's margin (`pending_wrap`) unless `margin` says
  // otherwise. It takes SyncTERM's bright-background mode (CSI ? 33 h / l), showing a blinking
  // cell's background bright while the mode is set.
  EmulatedTerminal(int rows, int columns, const TerminalProfile& profile,
                   std::optional<RightMargin> margin = std::nullopt);
  ~EmulatedTerminal();
  EmulatedTerminal(const EmulatedTerminal&) = delete;
  EmulatedTerminal& operator=(const EmulatedTerminal&) = delete;

  void feed(std::string_view bytes);
  // From now on the terminal is a BBS terminal's Avatar emulation: a cursor position that does
  // not carry both its numbers (CSI 5 H, CSI H) is lost, and printed as text ("^[[5H").
  void lose_one_number_positions() { loses_one_number_positions_ = true; }

  // Rows and columns count from 1.
  ShownCell cell(int row, int column) const;
  // A cell's colours as 0xRRGGBB where it was sent them as true colour, else none.
  std::optional<std::uint32_t> foreground_rgb(int row, int column) const;
  std::optional<std::uint32_t> background_rgb(int row, int column) const;
  // The text of a row, as UTF-8, trailing blanks kept.
  std::string row_text(int row) const;
  // The text of `length` cells from (row, column), as UTF-8.
  std::string text_at(int row, int column, int length) const;
  // The whole screen as text, one line a row, trailing blanks removed.
  std::string text() const;

  int cursor_row() const;
  int cursor_column() const;
  bool cursor_visible() const { return cursor_visible_; }
  int cursor_shape() const { return cursor_shape_; }  // VTERM_PROP_CURSORSHAPE_*
  int bells() const { return bells_; }
  // Whether the pen the next character would be written with is the terminal's default: default
  // colours, no bold, underline, italic, blink, reverse or strike-through, the first font.
  bool pen_is_default() const;
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  void resize(int rows, int columns);

  // Where the emulator's cell differs from `page` (glyph, colours, blink, reverse video), a
  // description of the first difference; empty when the screen shows the page exactly: the
  // top-left part that fits, or on a terminal 24 rows high and at least 80 wide the page's rows
  // 2-25. In code page 437 a cell's glyph is that of the byte the terminal is sent for it
  // (`cp437_byte_sent`); in the DEC set that of its DEC form (`glyph_sent`), in reverse video
  // where that says so. A blank's foreground is not compared: it shows none. The terminal's
  // bottom-right cell, where the page covers it and the profile says writing it may scroll, must
  // be a blank (the erase's): it is never written there. With `bright_backgrounds` a cell's
  // attribute bit 7 is a bright background, not blink.
  std::string difference_from(const VideoBuffer& page, bool bright_backgrounds = false) const;
  // A blank in the terminal's defaults: on a BBS terminal light grey on black.
  ShownCell default_blank() const;

 private:
  static int on_settermprop(int prop, void* value, void* user);
  static int on_bell(void* user);

  VTerm* vt_;
  VTermScreen* screen_;
  ColourMode mode_;
  CharacterSet characters_ = CharacterSet::utf8;
  bool bbs_ = false;
  bool writes_bottom_right_ = true;
  bool loses_one_number_positions_ = false;
  bool erases_in_defaults_ = false;  // a BBS terminal whose erases leave its defaults
  std::string erase_fault_;          // the first erase sent in another pen
  RightMargin margin_ = RightMargin::pending_wrap;
  bool autowrap_ = true;
  // A BBS terminal with SyncTERM's bright-background mode set (CSI ? 33 h) shows blink as a
  // bright background, which libvterm does not know.
  bool bright_background_mode_ = false;
  bool past_margin_ = false;  // one_past: a glyph was just written in the last column
  std::string unfinished_;    // the start of a sequence a feed ended in (margin rules)

  void feed_with_margin_rules(std::string_view text);
  int rows_;
  int columns_;
  bool cursor_visible_ = true;
  int cursor_shape_ = 1;
  int bells_ = 0;
};

// Outside the 80 x 25 page, a bigger terminal must show blanks in its own default colours: the
// first cell there that is not one, described; empty when all are.
std::string difference_outside_page(const EmulatedTerminal& terminal);

// Bytes that fill a terminal of this size with coloured text and leave a pen and the cursor
// mid-screen, as another program, or a terminal reflowing its lines on a resize, might leave it.
std::string scribbling(int rows, int columns);

// The emulator's cursor shape (VTERM_PROP_CURSORSHAPE_*) that the program's `shape` shows as:
// the lower half block as a block, the terminal having none closer.
int vterm_cursor_shape(CursorShape shape);

// UTF-8 of one code point.
std::string utf8(char32_t code_point);

}  // namespace bbs::testing
