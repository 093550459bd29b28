// A real terminal emulator (libvterm) that test output is fed into, read back cell by cell.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "page/video_buffer.h"
#include "terminal/screen_output.h"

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
  friend bool operator==(const ShownCell&, const ShownCell&) = default;
};

class EmulatedTerminal {
 public:
  EmulatedTerminal(int rows, int columns, ColourMode mode = ColourMode::ansi16);
  // A terminal of `profile`. In code page 437 each byte 0x80-0xFF fed is taken as its code page
  // 437 character (libvterm itself reads UTF-8). A BBS terminal behaves as SyncTERM's emulation
  // does where it differs from libvterm's: bold in the 8 basic colours shows as the bright ones;
  // while autowrap is on (until CSI ? 7 l, and after CSI ? 7 h) a glyph written in the last
  // column moves the cursor to the start of the next line at once, scrolling the screen on the
  // bottom row; CSI 2 J also homes the cursor. With autowrap off libvterm already behaves as
  // they do: the glyph leaves the cursor in the last column, and the next one overwrites it.
  EmulatedTerminal(int rows, int columns, const TerminalProfile& profile);
  ~EmulatedTerminal();
  EmulatedTerminal(const EmulatedTerminal&) = delete;
  EmulatedTerminal& operator=(const EmulatedTerminal&) = delete;

  void feed(std::string_view bytes);

  // Rows and columns count from 1.
  ShownCell cell(int row, int column) const;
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

  // Where the emulator's cell differs from `page` (glyph, colours, blink), a description of the
  // first difference; empty when the screen shows the page exactly. In code page 437 a cell's
  // glyph is that of the byte the terminal is sent for it (`cp437_byte_sent`).
  std::string difference_from(const VideoBuffer& page) const;

 private:
  static int on_settermprop(int prop, void* value, void* user);
  static int on_bell(void* user);

  VTerm* vt_;
  VTermScreen* screen_;
  ColourMode mode_;
  CharacterSet characters_ = CharacterSet::utf8;
  bool bbs_ = false;
  bool autowrap_ = true;
  std::string unfinished_;  // the start of a sequence a feed ended in (a BBS terminal)

  void feed_as_bbs_terminal(std::string_view text);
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
