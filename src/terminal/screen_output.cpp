// Sequences this file sends (CSI = ESC [), besides the cursor moves of cursor_moves.cpp and the
// SGR changes of pen.cpp:
//   CSI 0 m, CSI 2 J       reset the pen, erase the whole terminal (first update, after a resize)
//   CSI ? 25 l / h         hide / show the cursor
//   CSI 4 SP q, 2 SP q     underline / block cursor, where the family has cursor shapes
//   ESC ( 0, ESC ( B       G0 as DEC Special Graphics, and back to ASCII before an update ends
// and the take-over and give-back bytes of its family's row (terminal_families.cpp).
// Page bytes go out only as UTF-8 glyphs, as code page 437 bytes with the control bytes
// replaced, or as 7-bit DEC characters (glyphs.h), so none of them can act as a control
// character. After a glyph in the terminal's last column the next move is CUP: terminals
// disagree on where the cursor then stands.
#include "terminal/screen_output.h"

#include <algorithm>
#include <cstring>

#include "terminal/glyphs.h"
#include "terminal/terminal_families.h"

namespace bbs {
namespace {

// The page's row that a row of the terminal shows.
int page_row(const TerminalShown& shown, int row) {
  return row + shown.rows_above;
}

// Writes one cell at the terminal's cursor, which stands at (row, column) of the terminal.
void write_cell(TerminalShown& shown, int row, int column, const Cell& cell,
                const TerminalProfile& profile, std::string& out) {
  append_cell_bytes(out, shown.pen, shown.line_drawing, cell, profile);
  shown.page.at(page_row(shown, row), column) = cell;
  shown.cursor = cursor_after_glyph(shown.cursor, shown.columns);
}

std::size_t pen_change_size(const Pen& from, const Cell& cell, const TerminalProfile& profile) {
  std::string change;
  append_pen_change(change, from, cell.attribute, profile,
                    glyph_sent(cell.character, profile.characters).reverse);
  return change.size();
}

// Whether writing the unchanged cells between the cursor and `column` of the cursor's row again
// costs no more than moving over them, pen changes and character-set shifts included.
bool cheaper_to_rewrite_gap(const TerminalShown& shown, const VideoBuffer& page, int column,
                            const TerminalProfile& profile) {
  const int row = page_row(shown, shown.cursor.row);
  const Cell& target = page.at(row, column);
  const std::size_t by_move =
      cursor_move_bytes(shown.cursor, shown.cursor.row, column, profile.family).size +
      pen_change_size(shown.pen, target, profile);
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
  return rewrite.size() + pen_change_size(pen, target, profile) + shift(line_drawing) <=
         by_move_in_all;
}

// Brings the terminal's cursor to (row, column): by a cursor move, or, on the same row, by
// writing the unchanged cells in between again when that is shorter.
void reach_cell(TerminalShown& shown, const VideoBuffer& page, int row, int column,
                const TerminalProfile& profile, std::string& out) {
  const CursorPlace& cursor = shown.cursor;
  if (cursor.known && !cursor.pending_wrap && cursor.row == row && cursor.column < column &&
      cheaper_to_rewrite_gap(shown, page, column, profile)) {
    for (int c = cursor.column; c < column; ++c) {
      write_cell(shown, row, c, page.at(page_row(shown, row), c), profile, out);
    }
  }
  shown.cursor = append_cursor_move(out, shown.cursor, row, column, profile.family);
}

// The shortest move to the right along a row: CUF with its count left out, ESC [ C.
constexpr std::size_t kShortestMoveRight = 3;

// Writes the cells from `column` of the terminal's `row` on, up to `last`, for as long as the
// cursor stands there and each goes out as its glyph's bytes alone (the marquee's cells, once its
// first is written): the pen holds its attribute in its glyph's video and G0 its glyph's set, so
// its bytes come straight from the glyph table. A gap of unchanged cells such cells surround is
// written over where that costs no more than the cursor move past it, else moved over, as
// reach_cell would. `cells` and `shown_cells` are the row from column 1 on. Returns the first
// column left to the general path.
int write_run_in_pen(TerminalShown& shown, const Cell* cells, Cell* shown_cells, int row,
                     int column, int last, bool full, const std::array<GlyphCode, 256>& glyphs,
                     TerminalFamily family, std::string& out) {
  const CursorPlace& cursor = shown.cursor;
  if (column > last || !shown.pen.known || shown.pen.reset || !cursor.known ||
      cursor.pending_wrap || cursor.row != row || cursor.column != column) {
    return column;
  }
  // Held apart from `shown`, whose page the loop writes to, so they stay in registers.
  const std::uint8_t attribute = shown.pen.attribute;
  const std::uint8_t video = video_of(shown.line_drawing, shown.pen.reverse);
  // From here on i is a column's index in the row, 0 for column 1.
  const auto changed = [&](int i) { return full || !(shown_cells[i] == cells[i]); };
  const auto goes_in_pen = [&](int i) {
    const GlyphCode& glyph = glyphs[cells[i].character];
    return cells[i].attribute == attribute && glyph.video == video;
  };
  const int end = last;  // the index past the last column
  int i = column - 1;
  if (changed(i) && !goes_in_pen(i)) return column;
  const std::size_t start = out.size();
  // Room for the widest glyphs, and the one byte past each that copying four bytes writes.
  out.resize(start + 4 * static_cast<std::size_t>(end - i));
  char* const first_byte = out.data() + start;
  char* to = first_byte;
  const auto put_glyph = [&](int i) {
    const GlyphCode& glyph = glyphs[cells[i].character];
    std::memcpy(to, glyph.bytes, 4);
    to += glyph.size;
  };
  while (i < end) {
    // The run proper: changed cells in the pen.
    while (i < end && changed(i) && goes_in_pen(i)) {
      put_glyph(i);
      shown_cells[i] = cells[i];
      ++i;
    }
    if (i == end || changed(i)) break;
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
                               next + 1, family);
    }
    if (move.size > 0 && move.size < gap_bytes) {
      // Shorter than the gap's glyphs, so within the room they were given.
      std::memcpy(to, move.bytes, move.size);
      to += move.size;
    } else {
      for (int g = i; g < next; ++g) put_glyph(g);
    }
    i = next;
  }
  out.resize(start + static_cast<std::size_t>(to - first_byte));
  if (i + 1 > column) {
    shown.cursor =
        cursor_after_glyph(CursorPlace{.known = true, .row = row, .column = i}, shown.columns);
  }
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
  const GlyphCode& glyph = glyph_codes(profile.characters)[cell.character];
  append_pen_change(out, pen, cell.attribute, profile, glyph.reverse());
  pen = Pen{.known = true, .attribute = cell.attribute, .reverse = glyph.reverse()};
  if (glyph.line_drawing() != line_drawing) {
    out += glyph.line_drawing() ? kLineDrawingSet : kAsciiSet;
    line_drawing = glyph.line_drawing();
  }
  out.append(glyph.bytes, glyph.size);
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
  // Hidden first, so the cursor is never seen jumping about while the cells are drawn.
  if (!request.cursor_visible && shown.cursor_visible) {
    out += "\x1b[?25l";
    shown.cursor_visible = false;
  }
  // The rows shown moving (a 24-row terminal from the picture to the credits) redraw them all.
  const int above = page_rows_above(shown.rows, shown.columns, page);
  if (above != shown.rows_above) shown.valid = false;
  shown.rows_above = above;
  const bool full = !shown.valid;
  if (full) {
    // The reset comes first so that the erase leaves the terminal's own background everywhere,
    // also outside the page on a bigger terminal.
    out += "\x1b[0m\x1b[2J";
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
  const std::array<GlyphCode, 256>& glyphs = glyph_codes(profile.characters);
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
      reach_cell(shown, page, row, column, profile, out);
      write_cell(shown, row, column, cells[column - 1], profile, out);
      column = write_run_in_pen(shown, cells, shown_cells, row, column + 1, end, full, glyphs,
                                profile.family, out);
    }
    if (last < columns) shown.page.at(at, columns) = page.at(at, columns);
  }
  shown.valid = true;
  // Every update ends in ASCII, so whatever follows it (a give-back, another program) is read as
  // text.
  if (shown.line_drawing) {
    out += kAsciiSet;
    shown.line_drawing = false;
  }

  if (request.cursor_visible) {
    const int row = std::clamp(request.cursor_row - above, 1, rows);
    const int column = std::clamp(request.cursor_column, 1, columns);
    shown.cursor = append_cursor_move(out, shown.cursor, row, column, profile.family);
    // Where the family has no cursor shapes the cursor is only shown or hidden.
    if (capabilities_of(profile.family).cursor_shapes &&
        (!shown.shape_set || shown.cursor_shape != request.cursor_shape)) {
      out += request.cursor_shape == CursorShape::underline ? "\x1b[4 q" : "\x1b[2 q";
      shown.shape_set = true;
      shown.cursor_shape = request.cursor_shape;
    }
    if (!shown.cursor_visible) {
      out += "\x1b[?25h";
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

std::string give_back_sequence(TerminalFamily family, int cursor_row, int cursor_column) {
  const FamilyCapabilities& capabilities = capabilities_of(family);
  // Plain lines end with the line printed last.
  if (capabilities.plain_lines) return "\r\n";
  std::string out(capabilities.give_back_reset);
  append_cursor_move(out, CursorPlace{}, std::clamp(cursor_row, 1, kRows),
                     std::clamp(cursor_column, 1, kColumns), family);
  out += capabilities.give_back_modes;
  return out;
}

}  // namespace bbs
