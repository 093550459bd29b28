/*
 * Feeds terminal output to libvterm and reads the resulting screen back as text-mode cells, so
 * that tests can compare it with the page that was meant to be shown. Bytes enter through `feed`,
 * which turns code page 437 into UTF-8 and hands the result to libvterm either directly or through
 * a pass that imitates other right margins and BBS behaviour. That pass also records modes and the
 * first faulty erase, which `cell` and `difference_from` consult later, so one object must receive
 * the output in the order it was sent. The text readers and both comparisons are built on `cell`.
 */
#include "support/vterm_screen.h"

#include <vterm.h>

#include <array>
#include <sstream>

#include "render/glyphs.h"

namespace bbs::testing {
namespace {

// The palette written out again, not taken from the program: a fault in the program's own table
// must show as a difference here.
constexpr std::array<int, 8> kColourFromSgr = {0, 4, 2, 6, 1, 5, 3, 7};
// Indexed by text-mode colour, holding the 256-colour palette index expected for it. The sixteen
// values are distinct, so the search in `text_mode_colour` has one answer: 130 is found at 6.
constexpr std::array<int, 16> kNearest256 = {16,  19, 34, 37, 124, 127, 130, 248,
                                             240, 63, 83, 87, 203, 207, 227, 231};
constexpr std::array<std::uint32_t, 16> kTextModeRgb = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// Reverses the program's colour mapping for one `mode`. A colour sent in another mode's form gives
// -2 even if it would look right, so a renderer using the wrong form shows up as a difference.
int text_mode_colour(const VTermColor& colour, bool foreground, ColourMode mode) {
  // libvterm keeps the default flag beside the colour's type, so a default colour also reads as
  // indexed or RGB. Testing it first keeps a default black background from being taken for a
  // colour that was sent.
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return -1;
  }
  if (VTERM_COLOR_IS_INDEXED(&colour)) {
    const int index = colour.indexed.idx;
    if (mode == ColourMode::ansi16 && index < 16) {
      // SGR order has red in bit 0 and blue in bit 2, text-mode order the reverse. Index 9 (bright
      // red) gives 8 + kColourFromSgr[1] = 12.
      return (index < 8 ? 0 : 8) + kColourFromSgr[index & 7];
    }
    if (mode == ColourMode::palette256) {
      for (int i = 0; i < 16; ++i) {
        if (kNearest256[i] == index) return i;
      }
    }
    return -2;
  }
  const std::uint32_t rgb = (std::uint32_t{colour.rgb.red} << 16) |
                            (std::uint32_t{colour.rgb.green} << 8) | colour.rgb.blue;
  // Only an exact match counts: 0xAA5500 gives 6, while 0xAA5501 gives -2.
  if (mode == ColourMode::truecolor) {
    for (int i = 0; i < 16; ++i) {
      if (kTextModeRgb[i] == rgb) return i;
    }
  }
  return -2;
}

// What a terminal shows for a DEC Special Graphics byte (0x5F-0x7E after ESC ( 0), as the
// VT100's manual draws them (the inequalities as libvterm has them, slanted).
char32_t dec_graphic(unsigned char byte) {
  static constexpr char32_t kGraphics[] = {
      U' ',      U'\u25C6', U'\u2592', U'\u2409', U'\u240C', U'\u240D', U'\u240A', U'\u00B0',
      U'\u00B1', U'\u2424', U'\u240B', U'\u2518', U'\u2510', U'\u250C', U'\u2514', U'\u253C',
      U'\u23BA', U'\u23BB', U'\u2500', U'\u23BC', U'\u23BD', U'\u251C', U'\u2524', U'\u2534',
      U'\u252C', U'\u2502', U'\u2A7D', U'\u2A7E', U'\u03C0', U'\u2260', U'\u00A3', U'\u00B7',
  };
  // Bytes outside the line-drawing range are the same in both sets and stand for themselves.
  // Inside it, 'q' (0x71) is entry 18, the horizontal line U+2500.
  if (byte < 0x5F || byte > 0x7E) return byte;
  return kGraphics[byte - 0x5F];
}

}  // namespace

std::string utf8(char32_t c) {
  return encode_utf8(c);
}

// `vt_` owns the emulator; `screen_` is obtained from it and lives only as long as it does.
EmulatedTerminal::EmulatedTerminal(int rows, int columns, ColourMode mode)
    : vt_(vterm_new(rows, columns)), mode_(mode), rows_(rows), columns_(columns) {
  vterm_set_utf8(vt_, 1);
  screen_ = vterm_obtain_screen(vt_);
  // libvterm keeps the pointer to this table, not a copy, so the table must outlive every
  // terminal, hence static. The lambdas adapt libvterm's types to the private handlers, whose
  // plain int and void* signatures spare the header from including vterm.h.
  static const VTermScreenCallbacks callbacks = [] {
    VTermScreenCallbacks c{};
    c.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
      return on_settermprop(prop, value, user);
    };
    c.bell = [](void* user) { return on_bell(user); };
    return c;
  }();
  // Registers `this` as the user pointer, so the object must stay at one address. The callbacks go
  // in before the reset so that properties announced by the reset reach them.
  vterm_screen_set_callbacks(screen_, &callbacks, this);
  vterm_screen_reset(screen_, 1);
}

// Delegates first, so the emulator is already set up and reset when the profile's rules are
// applied. BBS and DEC terminals are read back as 16-colour ones whatever `profile.colours` says.
EmulatedTerminal::EmulatedTerminal(int rows, int columns, const TerminalProfile& profile,
                                   std::optional<RightMargin> margin)
    : EmulatedTerminal(
          rows, columns,
          profile.family == TerminalFamily::xterm ? profile.colours : ColourMode::ansi16) {
  characters_ = profile.characters;
  bbs_ = profile.family == TerminalFamily::ansi_bbs;
  writes_bottom_right_ = profile.writes_bottom_right;
  erases_in_defaults_ = bbs_ && !profile.erases_in_pen;
  margin_ =
      margin.value_or(bbs_ ? RightMargin::wraps_at_once_unless_off : RightMargin::pending_wrap);
  const bool bright_as_bold = profile.family != TerminalFamily::xterm ||
                              (profile.bright_as_bold && profile.colours == ColourMode::ansi16);
  // With this set, libvterm stores bold plus a basic colour as the bright index: SGR 1;31 becomes
  // index 9, which `cell` reports as 12.
  if (bright_as_bold) vterm_state_set_bold_highbright(vterm_obtain_state(vt_), 1);
}

EmulatedTerminal::~EmulatedTerminal() {
  vterm_free(vt_);
}

// Only the union member belonging to the property may be read: a boolean for visibility, a number
// for shape. Returning 1 tells libvterm the property was accepted.
int EmulatedTerminal::on_settermprop(int prop, void* value, void* user) {
  auto* self = static_cast<EmulatedTerminal*>(user);
  auto* v = static_cast<VTermValue*>(value);
  if (prop == VTERM_PROP_CURSORVISIBLE) self->cursor_visible_ = v->boolean != 0;
  if (prop == VTERM_PROP_CURSORSHAPE) self->cursor_shape_ = v->number;
  return 1;
}

int EmulatedTerminal::on_bell(void* user) {
  ++static_cast<EmulatedTerminal*>(user)->bells_;
  return 1;
}

namespace {

// A BBS terminal shows the glyph of a control byte that is not a control code it acts on.
bool shows_control_glyph(std::uint8_t byte) {
  switch (byte) {
    case 0x00:
    case 0x07:
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x0D:
    case 0x1A:
    case 0x1B:
      return false;
    default:
      return byte < 0x20;
  }
}

}  // namespace

// Conversion comes before the margin rules, so a control byte shown as a glyph already counts as a
// printed character there and can trigger a wrap.
void EmulatedTerminal::feed(std::string_view bytes) {
  std::string converted;
  if (characters_ == CharacterSet::cp437) {
    for (const char byte : bytes) {
      const auto b = static_cast<std::uint8_t>(byte);
      if (bbs_ && shows_control_glyph(b)) {
        converted += encode_utf8(glyph_code_point(b));
      } else if (b < 0x80) {
        converted += byte;
      } else {
        converted += encode_utf8(b == 0xFF ? U'\u00A0' : glyph_code_point(b));
      }
    }
    // `bytes` now views the local string, which must stay alive until the end of the function.
    bytes = converted;
  }
  if (bbs_ || margin_ != RightMargin::pending_wrap || loses_one_number_positions_) {
    feed_with_margin_rules(bytes);
  } else {
    vterm_input_write(vt_, bytes.data(), bytes.size());
  }
}

// UTF-8 text (code page 437 already converted) a glyph, a control byte or a CSI sequence at a
// time, acting where a BBS terminal, or the terminal's right margin, differs from libvterm.
void EmulatedTerminal::feed_with_margin_rules(std::string_view bytes) {
  // A sequence cut off by the end of the previous feed is put back in front, because the rules
  // below need to see it whole.
  const std::string text = unfinished_ + std::string(bytes);
  unfinished_.clear();
  auto write = [this](std::string_view part) { vterm_input_write(vt_, part.data(), part.size()); };
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (byte == 0x1B) {
      if (i + 1 == text.size()) {
        unfinished_ = text.substr(i);
        return;
      }
      if (text[i + 1] != '[') {
        // An escape sequence of its own (ESC, intermediates, a final byte: ESC ( 0), whole.
        std::size_t end = i + 1;
        while (end < text.size() && text[end] >= 0x20 && text[end] <= 0x2F) ++end;
        if (end == text.size()) {
          unfinished_ = text.substr(i);
          return;
        }
        // Any sequence or control byte ends the one-past-the-margin state, which holds only
        // directly after a glyph.
        past_margin_ = false;
        write(std::string_view(text).substr(i, end + 1 - i));
        i = end + 1;
        continue;
      }
      std::size_t end = i + 2;
      while (end < text.size() && text[end] >= 0x20 && text[end] <= 0x3F) ++end;
      if (end == text.size()) {
        unfinished_ = text.substr(i);
        return;
      }
      const std::string_view sequence = std::string_view(text).substr(i, end + 1 - i);
      if (loses_one_number_positions_ && sequence.back() == 'H' &&
          sequence.find(';') == std::string_view::npos) {
        // An Avatar emulation loses a CUP without both numbers and prints it as text.
        write("^[");
        write(sequence.substr(1));
      } else if (past_margin_ && sequence.back() == 'D') {
        // From one past the margin a move left lands one column further right than libvterm's,
        // whose cursor waits on the last column.
        const std::string_view count = sequence.substr(2, sequence.size() - 3);
        // On 80 columns with CSI 3 D, the cursor counts from column 81 and must land on 78. The
        // code goes to column 80 and then moves n - 1 = 2 left; passing the sequence on unchanged
        // would give 77.
        const int n = count.empty() ? 1 : std::stoi(std::string(count));
        write("\x1b[" + std::to_string(cursor_row()) + ";" + std::to_string(columns_) + "H");
        if (n > 1) write("\x1b[" + std::to_string(n - 1) + "D");
      } else {
        write(sequence);
      }
      past_margin_ = false;
      // The modes are compared as whole sequences, so each must be sent on its own to be tracked
      // here.
      if (sequence == "\x1b[?7l") autowrap_ = false;
      if (sequence == "\x1b[?7h") autowrap_ = true;
      if (bbs_ && sequence == "\x1b[?33h") bright_background_mode_ = true;
      if (bbs_ && sequence == "\x1b[?33l") bright_background_mode_ = false;
      // libvterm leaves the cursor in place on an erase. This goes straight to libvterm, so the
      // rule above that prints a one-number CSI H as text does not apply to it.
      if (bbs_ && sequence == "\x1b[2J") write("\x1b[H");
      const char final_byte = sequence.back();
      // libvterm erases in the pen's background, so its screen could match the page where the
      // imitated terminal's would not. The fault is therefore noted here, and only the first one
      // is kept.
      if (erases_in_defaults_ && (final_byte == 'J' || final_byte == 'K' || final_byte == 'X') &&
          !pen_is_default() && erase_fault_.empty()) {
        erase_fault_ =
            "an erase sent in a pen other than the defaults, which this terminal "
            "erases in";
      }
      i = end + 1;
    } else if (byte < 0x20 || byte == 0x7F) {
      // A carriage return, line feed or other control byte moves on from the margin in libvterm's
      // own way.
      past_margin_ = false;
      write(text.substr(i, 1));
      ++i;
    } else {
      // The lead byte gives the length of the UTF-8 character: 0xE2 starts one of three bytes.
      const std::size_t length = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
      // Must be read before the write. On 80 columns a glyph written in column 79 also leaves the
      // cursor on 80, so a later reading would wrap one glyph early.
      const bool in_last_column = cursor_column() == columns_;
      write(std::string_view(text).substr(i, length));
      const bool wraps = margin_ == RightMargin::wraps_at_once ||
                         (margin_ == RightMargin::wraps_at_once_unless_off && autowrap_);
      // CR cancels libvterm's pending wrap and LF moves down, scrolling on the bottom row. The
      // next glyph then starts in column 1 without wrapping a second time.
      if (wraps && in_last_column) write("\r\n");
      past_margin_ = margin_ == RightMargin::one_past && in_last_column;
      i += length;
    }
  }
}

void EmulatedTerminal::resize(int rows, int columns) {
  // The margin test and the screen readers use these sizes, so they have to change together with
  // libvterm's.
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vt_, rows, columns);
}

ShownCell EmulatedTerminal::cell(int row, int column) const {
  VTermScreenCell raw{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &raw);
  ShownCell cell;
  // libvterm marks a cell that holds no character with 0; it is reported as a space so that erased
  // and written blanks compare equal.
  cell.glyph = raw.chars[0] == 0 ? U' ' : static_cast<char32_t>(raw.chars[0]);
  cell.foreground = text_mode_colour(raw.fg, true, mode_);
  cell.background = text_mode_colour(raw.bg, false, mode_);
  // A BBS terminal's defaults are the text screen's light grey on black.
  if (bbs_ && cell.foreground == -1) cell.foreground = 7;
  if (bbs_ && cell.background == -1) cell.background = 0;
  cell.blink = raw.attrs.blink != 0;
  cell.reverse = raw.attrs.reverse != 0;
  // Applied on reading, so switching the mode also changes cells already on the screen. It follows
  // the replacement of defaults: a blinking cell on the default background becomes 0, then 8. Blue
  // (1) becomes 9.
  if (bright_background_mode_ && cell.blink && cell.background >= 0 && cell.background < 8) {
    cell.blink = false;
    cell.background += 8;
  }
  return cell;
}

namespace {

std::optional<std::uint32_t> rgb_of(const VTermColor& colour) {
  if (!VTERM_COLOR_IS_RGB(&colour)) return std::nullopt;
  return (std::uint32_t{colour.rgb.red} << 16) | (std::uint32_t{colour.rgb.green} << 8) |
         colour.rgb.blue;
}

}  // namespace

std::optional<std::uint32_t> EmulatedTerminal::foreground_rgb(int row, int column) const {
  VTermScreenCell raw{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &raw);
  return rgb_of(raw.fg);
}

std::optional<std::uint32_t> EmulatedTerminal::background_rgb(int row, int column) const {
  VTermScreenCell raw{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &raw);
  return rgb_of(raw.bg);
}

std::string EmulatedTerminal::row_text(int row) const {
  std::string out;
  for (int column = 1; column <= columns_; ++column) out += utf8(cell(row, column).glyph);
  return out;
}

ShownCell EmulatedTerminal::default_blank() const {
  // Has to agree with `cell`, which reports a BBS terminal's default colours as 7 and 0 instead of
  // -1.
  return bbs_ ? ShownCell{.foreground = 7, .background = 0} : ShownCell{};
}

std::string EmulatedTerminal::text_at(int row, int column, int length) const {
  std::string out;
  // Stops at the right edge, so the result may hold fewer than `length` characters.
  for (int c = column; c < column + length && c <= columns_; ++c) out += utf8(cell(row, c).glyph);
  return out;
}

std::string EmulatedTerminal::text() const {
  std::string out;
  for (int row = 1; row <= rows_; ++row) {
    // Only spaces are trimmed; an empty row still yields its newline, which keeps line numbers
    // equal to screen rows.
    std::string line = row_text(row);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line;
    out += '\n';
  }
  return out;
}

int EmulatedTerminal::cursor_row() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.row + 1;
}

// While a wrap is pending this stays at the last column, and never reports one beyond it.
int EmulatedTerminal::cursor_column() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
  return pos.col + 1;
}

bool EmulatedTerminal::pen_is_default() const {
  VTermState* state = vterm_obtain_state(vt_);
  for (VTermAttr attribute :
       {VTERM_ATTR_BOLD, VTERM_ATTR_UNDERLINE, VTERM_ATTR_ITALIC, VTERM_ATTR_BLINK,
        VTERM_ATTR_REVERSE, VTERM_ATTR_STRIKE, VTERM_ATTR_FONT}) {
    VTermValue value{};
    vterm_state_get_penattr(state, attribute, &value);
    // libvterm holds some attributes as booleans and others, such as underline style and font, as
    // numbers, so the type decides which union member is read. Zero means off, or the first font.
    const bool set = vterm_get_attr_type(attribute) == VTERM_VALUETYPE_BOOL ? value.boolean != 0
                                                                            : value.number != 0;
    if (set) return false;
  }
  VTermValue foreground{};
  VTermValue background{};
  vterm_state_get_penattr(state, VTERM_ATTR_FOREGROUND, &foreground);
  vterm_state_get_penattr(state, VTERM_ATTR_BACKGROUND, &background);
  // Tests the default flag, not the look: after SGR 40 the background is an explicit black and the
  // pen no longer counts as default.
  return VTERM_COLOR_IS_DEFAULT_FG(&foreground.color) &&
         VTERM_COLOR_IS_DEFAULT_BG(&background.color);
}

std::string EmulatedTerminal::difference_from(const VideoBuffer& page,
                                              bool bright_backgrounds) const {
  // Comes before the cells, because a wrong erase makes the emulated screen unreliable evidence
  // even where it matches.
  if (!erase_fault_.empty()) return erase_fault_;
  // A terminal 24 rows high and at least 80 wide shows rows 2-25 while the last row holds
  // anything but blanks on black.
  bool last_row_blank = true;
  for (int column = 1; column <= kColumns; ++column) {
    const Cell& c = page.at(kRows, column);
    last_row_blank = last_row_blank &&
                     (c.character == 0 || c.character == ' ' || c.character == 0xFF) &&
                     background_of(c.attribute) == 0;
  }
  // On a 24 x 80 terminal with something in page row 25, `above` is 1: terminal row 1 is compared
  // with page row 2, and row 24 with row 25. With a blank last row, page rows 1-24 are compared
  // instead.
  const int above = rows_ == kRows - 1 && columns_ >= kColumns && !last_row_blank ? 1 : 0;
  const int rows = std::min(rows_, kRows - above);
  const int columns = std::min(columns_, kColumns);
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= columns; ++column) {
      const ShownCell got = cell(row, column);
      const bool corner_left_blank = row == rows_ && column == columns_ && !writes_bottom_right_;
      // The erase decides this cell's colours, so they are not compared with the page's.
      if (corner_left_blank && got.glyph == U' ' && !got.reverse) continue;
      const Cell& want = page.at(row + above, column);
      char32_t glyph = glyph_code_point(
          characters_ == CharacterSet::cp437 ? cp437_byte_sent(want.character) : want.character);
      bool reverse = false;
      if (characters_ == CharacterSet::dec_graphics) {
        const GlyphSent sent = glyph_sent(want.character, characters_);
        // A shifted byte is looked up as line drawing, so 'q' is expected as U+2500; without the
        // shift it is expected as the letter.
        const auto byte = static_cast<unsigned char>(sent.bytes[0]);
        glyph = sent.line_drawing ? dec_graphic(byte) : byte;
        reverse = sent.reverse;
      }
      // With bright backgrounds the whole upper half of the attribute is the colour: 0xC1 wants
      // background 12 and no blink.
      const int want_background =
          bright_backgrounds ? want.attribute >> 4 : background_of(want.attribute);
      const bool want_blink = !bright_backgrounds && blinks(want.attribute);
      // A blank shows no foreground.
      const bool blank = glyph == U' ' && !reverse;
      // A blank is excused only its foreground; background, blink and reverse must still match. A
      // reversed blank is not excused, as there the foreground fills the cell.
      if (got.glyph != glyph || (!blank && got.foreground != foreground_of(want.attribute)) ||
          got.background != want_background || got.blink != want_blink || got.reverse != reverse) {
        std::ostringstream s;
        if (corner_left_blank) s << "the bottom-right cell, not written, is not a blank: ";
        // Number bases stick to a stream, so each code point switches to hex and the colours after
        // it back to decimal.
        s << "row " << row << " column " << column << ": want U+" << std::hex
          << static_cast<unsigned>(glyph) << " fg " << std::dec << foreground_of(want.attribute)
          << " bg " << want_background << " blink " << want_blink << " reverse " << reverse
          << ", terminal shows U+" << std::hex << static_cast<unsigned>(got.glyph) << " fg "
          << std::dec << got.foreground << " bg " << got.background << " blink " << got.blink
          << " reverse " << got.reverse;
        return s.str();
      }
    }
  }
  return {};
}

std::string difference_outside_page(const EmulatedTerminal& terminal) {
  for (int row = 1; row <= terminal.rows(); ++row) {
    for (int column = 1; column <= terminal.columns(); ++column) {
      // A terminal no bigger than the page has no cells beyond it, so the result is empty.
      if (row <= kRows && column <= kColumns) continue;
      if (!(terminal.cell(row, column) == terminal.default_blank())) {
        std::ostringstream s;
        s << "row " << row << " column " << column << " is not a default blank";
        return s.str();
      }
    }
  }
  return {};
}

std::string scribbling(int rows, int columns) {
  std::string junk = "\x1b[44;33;5m";
  for (int row = 1; row <= rows; ++row) {
    // Each row gets its own cursor position, with the column left to default to 1, so filling does
    // not depend on how the terminal wraps after the last column.
    junk +=
        "\x1b[" + std::to_string(row) + "H" + std::string(static_cast<std::size_t>(columns), 'X');
  }
  // Ends without an SGR reset: the pen stays yellow on red and blinking, so output that assumes a
  // default pen will show a difference.
  junk += "\x1b[3;7H\x1b[41m";
  return junk;
}

int vterm_cursor_shape(CursorShape shape) {
  return shape == CursorShape::underline ? VTERM_PROP_CURSORSHAPE_UNDERLINE
                                         : VTERM_PROP_CURSORSHAPE_BLOCK;
}

}  // namespace bbs::testing
