// Sequences this file sends (CSI = ESC [), besides the cursor moves of cursor_moves.cpp and the
// SGR changes of pen.cpp:
//   CSI 0 m, CSI 2 J       reset the pen, erase the whole terminal (first update, after a resize)
//   CSI ? 25 l / h         hide / show the cursor
//   CSI 4 SP q, 2 SP q     underline / block cursor, where the family has cursor shapes
//   ESC ( 0, ESC ( B       G0 as DEC Special Graphics, and back to ASCII before an update ends
//   CSI ? 33 h / l         SyncTERM's bright-background mode on / off, for a page with bright
//                          backgrounds on a terminal whose profile has it (off at the give-back)
// and the take-over and give-back bytes of its family's row (terminal_families.cpp).
// Page bytes go out only as UTF-8 glyphs, as code page 437 bytes with the control bytes
// replaced, or as 7-bit DEC characters (glyphs.h), so none of them can act as a control
// character. After a glyph in the terminal's last column the next move is CUP: terminals
// disagree on where the cursor then stands.
#include "render/screen_output.h"

#include <algorithm>
#include <cstring>

#include "render/glyphs.h"
#include "render/terminal_families.h"

namespace bbs {
namespace {

// The update's bytes, written at the end of `out` through a pointer so that a short piece costs
// no call: room is made ahead, a step at a time, each piece asking for the most it can write,
// and what is left over is cut off when the update is done. A writer keeps the pointer, `to`,
// where the bytes written so far end, and tells the room when it lets go of it.
class OutputRoom {
 public:
  explicit OutputRoom(std::string& out)
      : out_(out), size_(out.size()), limit_(out.data() + out.size()) {}
  OutputRoom(const OutputRoom&) = delete;
  OutputRoom& operator=(const OutputRoom&) = delete;
  ~OutputRoom() { out_.resize(size_); }

  // Where the bytes written so far end.
  char* end() { return out_.data() + size_; }
  // Where the bytes written so far end, `to`, with room for `bytes` from there.
  char* make_room(char* to, std::size_t bytes) {
    if (static_cast<std::size_t>(limit_ - to) >= bytes) return to;
    size_ = static_cast<std::size_t>(to - out_.data());
    out_.resize(size_ + bytes + kStep);
    limit_ = out_.data() + out_.size();
    return end();
  }
  // The bytes written, up to `to`.
  void written(const char* to) { size_ = static_cast<std::size_t>(to - out_.data()); }
  void append(std::string_view bytes) {
    char* const to = make_room(end(), bytes.size());
    std::memcpy(to, bytes.data(), bytes.size());
    written(to + bytes.size());
  }

 private:
  static constexpr std::size_t kStep = 512;
  std::string& out_;
  std::size_t size_;  // the bytes written; those after them are room
  char* limit_;       // the end of the room
};

// The room one cell's bytes are written in: a pen change, a shift and a glyph's four bytes.
constexpr std::size_t kCellRoom = kPenChangeRoom + kShiftBytes + 4;

// Writes at `to` the pen change and the shift that bring the pen and G0 up to date for `glyph`
// in `attribute`, and returns their end.
char* put_pen_and_set(char* to, Pen& pen, bool& line_drawing, const GlyphCode& glyph,
                      std::uint8_t attribute, PenColours colours) {
  if (!pen_holds(pen, attribute, glyph.reverse())) {
    to = put_pen_change(to, pen, attribute, colours, glyph.reverse());
    pen = Pen{.known = true, .attribute = attribute, .reverse = glyph.reverse()};
  }
  if (glyph.line_drawing() != line_drawing) {
    std::memcpy(to, glyph.line_drawing() ? kLineDrawingSet.data() : kAsciiSet.data(), kShiftBytes);
    to += kShiftBytes;
    line_drawing = glyph.line_drawing();
  }
  return to;
}

// Writes a glyph's bytes at `to`, which has room for four, and returns their end.
char* put_glyph(char* to, const GlyphCode& glyph) {
  std::memcpy(to, glyph.bytes, 4);
  return to + glyph.size;
}

// Writes at `to`, which has kCellRoom bytes of room, the bytes that write `glyph` in `attribute`
// at the cursor (append_cell_bytes), and returns their end.
char* put_cell_bytes(char* to, Pen& pen, bool& line_drawing, const GlyphCode& glyph,
                     std::uint8_t attribute, PenColours colours) {
  return put_glyph(put_pen_and_set(to, pen, line_drawing, glyph, attribute, colours), glyph);
}

// How the pen gives the page its colours on this terminal: its profile's way, with the bright
// backgrounds and the palette the page is drawn with.
PenColours colours_of(const TerminalShown& shown, const TerminalProfile& profile) {
  return pen_colours(profile, shown.bright_backgrounds, shown.palette ? &*shown.palette : nullptr);
}

// The page's row that a row of the terminal shows.
int page_row(const TerminalShown& shown, int row) {
  return row + shown.rows_above;
}

// Moves the terminal's cursor to (row, column) by the shortest bytes.
void move_cursor(TerminalShown& shown, int row, int column, TerminalFamily family,
                 OutputRoom& room) {
  const CursorMoveBytes move = cursor_move_bytes(shown.cursor, row, column, family);
  room.append(std::string_view(move.bytes, move.size));
  shown.cursor = CursorPlace{.known = true, .row = row, .column = column};
}

// Writes one cell at the terminal's cursor, which stands at (row, column) of the terminal.
void write_cell(TerminalShown& shown, int row, int column, const Cell& cell,
                const TerminalProfile& profile, OutputRoom& room) {
  room.written(put_cell_bytes(room.make_room(room.end(), kCellRoom), shown.pen, shown.line_drawing,
                              glyph_codes(profile.characters)[cell.character], cell.attribute,
                              colours_of(shown, profile)));
  shown.page.at(page_row(shown, row), column) = cell;
  shown.cursor = cursor_after_glyph(shown.cursor, shown.columns);
}

std::size_t pen_change_size(const Pen& from, const Cell& cell, const TerminalProfile& profile,
                            PenColours colours) {
  char change[kPenChangeRoom];
  return static_cast<std::size_t>(
      put_pen_change(change, from, cell.attribute, colours,
                     glyph_codes(profile.characters)[cell.character].reverse()) -
      change);
}

// Whether writing the unchanged cells between the cursor and `column` of the cursor's row again
// costs no more than moving over them, pen changes and character-set shifts included.
bool cheaper_to_rewrite_gap(const TerminalShown& shown, const VideoBuffer& page, int column,
                            const TerminalProfile& profile) {
  const int row = page_row(shown, shown.cursor.row);
  const Cell& target = page.at(row, column);
  const std::size_t by_move =
      cursor_move_bytes(shown.cursor, shown.cursor.row, column, profile.family).size +
      pen_change_size(shown.pen, target, profile, colours_of(shown, profile));
  // The target's character set is shifted to after either way, unless the gap leaves it so.
  const bool target_line_drawing = glyph_sent(target.character, profile.characters).line_drawing;
  const auto shift = [target_line_drawing](bool from) {
    return from != target_line_drawing ? kShiftBytes : 0;
  };
  const std::size_t by_move_in_all = by_move + shift(shown.line_drawing);
  std::string rewrite;
  Pen pen = shown.pen;
  bool line_drawing = shown.line_drawing;
  for (int c = shown.cursor.column; c < column; ++c) {
    append_cell_bytes(rewrite, pen, line_drawing, page.at(row, c), profile);
    if (rewrite.size() > by_move_in_all) return false;
  }
  return rewrite.size() + pen_change_size(pen, target, profile, colours_of(shown, profile)) +
             shift(line_drawing) <=
         by_move_in_all;
}

// Brings the terminal's cursor to (row, column): by a cursor move, or, on the same row, by
// writing the unchanged cells in between again when that is shorter.
void reach_cell(TerminalShown& shown, const VideoBuffer& page, int row, int column,
                const TerminalProfile& profile, OutputRoom& room) {
  const CursorPlace& cursor = shown.cursor;
  if (cursor.known && !cursor.pending_wrap && cursor.row == row && cursor.column < column &&
      cheaper_to_rewrite_gap(shown, page, column, profile)) {
    for (int c = cursor.column; c < column; ++c) {
      write_cell(shown, row, c, page.at(page_row(shown, row), c), profile, room);
    }
  }
  move_cursor(shown, row, column, profile.family, room);
}

// The shortest move to the right along a row: CUF with its count left out, ESC [ C.
constexpr std::size_t kShortestMoveRight = 3;

// Where put_glyphs_in_pen left off: the end of the bytes written, and the index of the first cell
// left.
struct GlyphsPut {
  char* to;
  int i;
};

// Writes at `to`, which has room for four bytes a cell, the glyphs' bytes of the changed cells
// from index i on, up to `end`, for as long as each goes in the pen and G0 as they stand (its
// attribute the one held, its glyph's video the one held); cell i does. Records them in
// `shown_cells`, unless the update is `full` (the row is recorded whole). Kept out of the
// renderer's other work, whose calls would leave the loop's values fewer registers than it
// needs: most of the first page's cells and the marquee's go through it.
[[gnu::noinline]] GlyphsPut put_glyphs_in_pen(char* to, const Cell* cells, Cell* shown_cells, int i,
                                              int end, bool full,
                                              const std::array<GlyphCode, 256>& glyphs,
                                              int held_attribute, std::uint8_t held_video) {
  for (;;) {
    const Cell cell = cells[i];
    to = put_glyph(to, glyphs[cell.character]);
    if (!full) shown_cells[i] = cell;
    if (++i == end) break;
    const Cell next = cells[i];
    if (!full && shown_cells[i] == next) break;
    if (next.attribute != held_attribute || glyphs[next.character].video != held_video) break;
  }
  return GlyphsPut{to, i};
}

// Writes the cells from `column` of the terminal's `row` on, up to `last`, from the cursor, which
// stands at `column`, whose cell has changed: each changed cell as its pen change, shift and glyph
// (the bytes of append_cell_bytes), the glyph's bytes alone where the pen and G0 already hold its
// attribute and set (the whole first page but for its changes of colour, the marquee's cells once
// its first is written). A gap of unchanged cells that goes in the pen, with the changed cell
// after it, is written over where that costs no more than the cursor move past it, else moved
// over, as reach_cell would. `cells` and `shown_cells` are the row from column 1 on. Returns the
// first column left to the caller: a gap that ends the span or needs a pen change or shift.
int write_run(TerminalShown& shown, const Cell* cells, Cell* shown_cells, int row, int column,
              int last, bool full, const TerminalProfile& profile, OutputRoom& room) {
  const std::array<GlyphCode, 256>& glyphs = glyph_codes(profile.characters);
  const PenColours colours = colours_of(shown, profile);
  // Held apart from `shown`, whose page the loop writes to, so they stay in registers.
  Pen pen = shown.pen;
  bool line_drawing = shown.line_drawing;
  // What the pen and G0 hold as a cell's attribute and its glyph's video (-1: no page attribute),
  // so that a cell is asked whether it goes in them with two comparisons.
  int held_attribute = pen.known && !pen.reset ? pen.attribute : -1;
  std::uint8_t held_video = video_of(line_drawing, pen.reverse);
  // From here on i is a column's index in the row, 0 for column 1.
  const auto changed = [&](int i) { return full || !(shown_cells[i] == cells[i]); };
  const auto goes_in_pen = [&](int i) {
    return cells[i].attribute == held_attribute && glyphs[cells[i].character].video == held_video;
  };
  const int end = last;  // the index past the last column
  int i = column - 1;
  // Room for a cell's glyph, at most four bytes copied, at each cell left, and for the pen change
  // and shift of the next: made again at each pen change or shift.
  const auto room_for_the_rest = [&](char* to, int i) {
    return room.make_room(to, kCellRoom + 4 * static_cast<std::size_t>(end - i));
  };
  char* to = room_for_the_rest(room.end(), i);
  // Cell i has changed, each time round.
  for (;;) {
    if (goes_in_pen(i)) {
      const GlyphsPut put = put_glyphs_in_pen(to, cells, shown_cells, i, end, full, glyphs,
                                              held_attribute, held_video);
      to = put.to;
      i = put.i;
    } else {
      // A changed cell that needs a pen change or a shift first.
      const Cell cell = cells[i];
      const GlyphCode& glyph = glyphs[cell.character];
      to = put_cell_bytes(room_for_the_rest(to, i), pen, line_drawing, glyph, cell.attribute,
                          colours);
      held_attribute = cell.attribute;
      held_video = glyph.video;
      shown_cells[i] = cell;
      ++i;
    }
    if (i == end) break;
    if (changed(i)) continue;
    // A gap of unchanged cells from i on, up to the next changed cell.
    int next = i + 1;
    while (next < end && !changed(next)) ++next;
    if (next == end) break;
    bool gap_in_pen = goes_in_pen(next);
    std::size_t gap_bytes = 0;
    for (int g = i; g < next && gap_in_pen; ++g) {
      gap_in_pen = goes_in_pen(g);
      gap_bytes += glyphs[cells[g].character].size;
    }
    if (!gap_in_pen) break;
    // No move right costs less than a bare CUF: a gap that costs no more is written over.
    CursorMoveBytes move;
    if (gap_bytes > kShortestMoveRight) {
      move = cursor_move_bytes(CursorPlace{.known = true, .row = row, .column = i + 1}, row,
                               next + 1, profile.family);
    }
    // The move is shorter than the gap's glyphs, which have their room.
    if (move.size > 0 && move.size < gap_bytes) {
      std::memcpy(to, move.bytes, move.size);
      to += move.size;
    } else {
      for (int g = i; g < next; ++g) to = put_glyph(to, glyphs[cells[g].character]);
    }
    i = next;
  }
  room.written(to);
  shown.pen = pen;
  shown.line_drawing = line_drawing;
  shown.cursor =
      cursor_after_glyph(CursorPlace{.known = true, .row = row, .column = i}, shown.columns);
  return i + 1;
}

}  // namespace

int page_rows_above(int rows, int columns, const VideoBuffer& page) {
  if (rows != kRows - 1 || columns < kColumns) return 0;
  for (int column = 1; column <= kColumns; ++column) {
    const Cell& cell = page.at(kRows, column);
    const bool blank = cell.character == 0x00 || cell.character == ' ' || cell.character == 0xFF;
    if (!blank || background_of(cell.attribute) != 0) return 1;
  }
  return 0;
}

void append_cell_bytes(std::string& out, Pen& pen, bool& line_drawing, const Cell& cell,
                       const TerminalProfile& profile) {
  char bytes[kCellRoom];
  const char* end =
      put_cell_bytes(bytes, pen, line_drawing, glyph_codes(profile.characters)[cell.character],
                     cell.attribute, pen_colours(profile));
  out.append(bytes, static_cast<std::size_t>(end - bytes));
}

ColourMode colour_mode_from_environment(const char* colorterm, const char* term) {
  if (colorterm != nullptr &&
      (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
    return ColourMode::truecolor;
  }
  if (term != nullptr && std::strstr(term, "256color") != nullptr) return ColourMode::palette256;
  return ColourMode::ansi16;
}

void render_update(TerminalShown& shown, const ScreenRequest& request,
                   const TerminalProfile& profile, std::string& out) {
  if (capabilities_of(profile.family).plain_lines) {
    render_plain_lines(shown.plain, request, out);
    return;
  }
  const VideoBuffer& page = *request.page;
  OutputRoom room(out);
  // Hidden first, so the cursor is never seen jumping about while the cells are drawn.
  if (!request.cursor_visible && shown.cursor_visible) {
    room.append("\x1b[?25l");
    shown.cursor_visible = false;
  }
  // The rows shown moving (a 24-row terminal from the picture to the credits) redraw them all.
  const int above = page_rows_above(shown.rows, shown.columns, page);
  if (above != shown.rows_above) shown.valid = false;
  shown.rows_above = above;
  // Bright backgrounds drawn as such change every cell that blinks: all is redrawn.
  const bool bright_backgrounds =
      request.bright_backgrounds && capabilities_of(profile.family).colour_modes;
  if (bright_backgrounds != shown.bright_backgrounds) shown.valid = false;
  shown.bright_backgrounds = bright_backgrounds;
  // So does a palette of the page's own, which only true colour can show.
  std::optional<std::array<Rgb, 16>> palette;
  if (request.palette != nullptr &&
      pen_colours(profile, false, request.palette).palette != nullptr) {
    palette = *request.palette;
  }
  if (palette != shown.palette) shown.valid = false;
  shown.palette = palette;
  if (const bool mode = request.bright_backgrounds && profile.bright_background_mode;
      mode != shown.bright_background_mode) {
    room.append(mode ? "\x1b[?33h" : "\x1b[?33l");
    shown.bright_background_mode = mode;
  }
  const bool full = !shown.valid;
  if (full) {
    // The reset comes first so that the erase leaves the terminal's own background everywhere,
    // also outside the page on a bigger terminal.
    room.append("\x1b[0m\x1b[2J");
    shown.page = VideoBuffer{};
    shown.pen = Pen{.known = true, .reset = true};
    // A resize may have moved the cursor, and a BBS terminal's erase homes it while xterm's
    // leaves it: the first cell is reached by CUP.
    shown.cursor = CursorPlace{};
    shown.line_drawing = false;
  }
  const int rows = std::min(kRows - above, shown.rows);
  const int columns = std::min(kColumns, shown.columns);
  // The terminal's bottom-right cell, when the page covers it, is never written: a terminal that
  // ignores the take-over's autowrap off would scroll. It keeps the erase's blank.
  const bool page_covers_corner = rows == shown.rows && columns == shown.columns;
  // With the changes known, only the spans they name are looked at; else every row, a row left
  // as it was passed over whole.
  const PageChanges* changes = full ? nullptr : request.changes;
  const int first_row = changes != nullptr ? std::max(1, changes->first_row - above) : 1;
  const int last_row = changes != nullptr ? std::min(rows, changes->last_row - above) : rows;
  for (int row = first_row; row <= last_row; ++row) {
    const int at = row + above;
    const int last = page_covers_corner && row == rows ? columns - 1 : columns;
    int column = 1;
    int end = last;
    if (changes != nullptr) {
      const ChangedSpan& span = changes->rows[static_cast<std::size_t>(at - 1)];
      if (span.empty()) continue;
      column = span.first;
      end = std::min<int>(span.last, last);
    } else if (!full && std::memcmp(&shown.page.at(at, 1), &page.at(at, 1),
                                    static_cast<std::size_t>(columns) * sizeof(Cell)) == 0) {
      continue;
    }
    const Cell* cells = &page.at(at, 1);
    Cell* shown_cells = &shown.page.at(at, 1);
    while (column <= end) {
      if (!full && shown_cells[column - 1] == cells[column - 1]) {
        ++column;
        continue;
      }
      reach_cell(shown, page, row, column, profile, room);
      column = write_run(shown, cells, shown_cells, row, column, end, full, profile, room);
    }
    if (full) {
      std::memcpy(shown_cells, cells, static_cast<std::size_t>(columns) * sizeof(Cell));
    } else if (last < columns) {
      shown.page.at(at, columns) = page.at(at, columns);
    }
  }
  shown.valid = true;
  // Every update ends in ASCII, so whatever follows it (a give-back, another program) is read as
  // text.
  if (shown.line_drawing) {
    room.append(kAsciiSet);
    shown.line_drawing = false;
  }

  if (request.cursor_visible) {
    const int row = std::clamp(request.cursor_row - above, 1, rows);
    const int column = std::clamp(request.cursor_column, 1, columns);
    move_cursor(shown, row, column, profile.family, room);
    // Where the family has no cursor shapes the cursor is only shown or hidden.
    if (capabilities_of(profile.family).cursor_shapes &&
        (!shown.shape_set || shown.cursor_shape != request.cursor_shape)) {
      room.append(request.cursor_shape == CursorShape::underline ? "\x1b[4 q" : "\x1b[2 q");
      shown.shape_set = true;
      shown.cursor_shape = request.cursor_shape;
    }
    if (!shown.cursor_visible) {
      room.append("\x1b[?25h");
      shown.cursor_visible = true;
    }
  }
}

std::string_view take_over_sequence(TerminalFamily family) {
  return capabilities_of(family).take_over;
}

std::string_view take_over_again_sequence(TerminalFamily family) {
  return capabilities_of(family).take_over_again;
}

std::string give_back_sequence(TerminalFamily family, int cursor_row, int cursor_column,
                               bool bright_background_mode) {
  const FamilyCapabilities& capabilities = capabilities_of(family);
  // Plain lines end with the line printed last.
  if (capabilities.plain_lines) return "\r\n";
  std::string out(capabilities.give_back_reset);
  append_cursor_move(out, CursorPlace{}, std::clamp(cursor_row, 1, kRows),
                     std::clamp(cursor_column, 1, kColumns), family);
  out += capabilities.give_back_modes;
  if (bright_background_mode) out += "\x1b[?33l";
  return out;
}

}  // namespace bbs
