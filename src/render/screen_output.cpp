// Sequences this file sends (CSI = ESC [), besides the cursor moves of cursor_moves.cpp and the
// SGR changes of pen.cpp:
//   CSI 0 m, CSI 2 J       reset the pen, erase the whole terminal (first update, after a resize;
//                          or in a pen of the page's commonest blanks, where that is shorter)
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
#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include "render/glyphs.h"
#include "render/terminal_families.h"

namespace bbs {
namespace {

// The update's bytes, written at the end of `out` through a RoomWriter: room is made ahead, a
// step at a time, each piece asking for the most it can write, and what is left over is cut off
// when the update is done. A writer is handed back when the piece is written.
class OutputRoom {
 public:
  explicit OutputRoom(std::string& out)
      : out_(out), size_(out.size()), limit_(out.data() + out.size()) {}
  OutputRoom(const OutputRoom&) = delete;
  OutputRoom& operator=(const OutputRoom&) = delete;
  ~OutputRoom() { out_.resize(size_); }

  // A writer where the bytes written so far end, with room for `bytes`.
  RoomWriter room_for(std::size_t bytes) { return room_from(out_.data() + size_, bytes); }
  // A writer at `to`'s position, with room for `bytes` from there.
  RoomWriter room_from(const RoomWriter& to, std::size_t bytes) {
    return room_from(to.position(), bytes);
  }
  // The bytes written, up to `to`.
  void written(const RoomWriter& to) {
    size_ = static_cast<std::size_t>(to.position() - out_.data());
  }
  void append(std::string_view bytes) {
    RoomWriter to = room_for(bytes.size());
    to.bytes(bytes.data(), bytes.size());
    written(to);
  }

 private:
  RoomWriter room_from(char* to, std::size_t bytes) {
    if (static_cast<std::size_t>(limit_ - to) < bytes) {
      size_ = static_cast<std::size_t>(to - out_.data());
      out_.resize(size_ + bytes + kStep);
      limit_ = out_.data() + out_.size();
      to = out_.data() + size_;
    }
    return RoomWriter(to, bytes);
  }

  static constexpr std::size_t kStep = 512;
  std::string& out_;
  std::size_t size_;  // the bytes written; those after them are room
  char* limit_;       // the end of the room
};

// The room one cell's bytes are written in: a pen change, a shift and a glyph's four bytes.
constexpr std::size_t kCellRoom = kPenChangeRoom + kShiftBytes + 4;

// Whether a glyph must be written with G0 shifted as its set says: not an ASCII byte below 0x5F,
// which DEC Special Graphics leaves as it is (space, '.', '*', digits, capitals).
bool needs_its_set(const GlyphCode& glyph) {
  return glyph.line_drawing() || glyph.size != 1 ||
         static_cast<unsigned char>(glyph.bytes[0]) >= 0x5F;
}

// Writes the pen change and the shift that bring the pen and G0 up to date for `glyph` in
// `attribute`.
void put_pen_and_set(RoomWriter& to, Pen& pen, bool& line_drawing, const GlyphCode& glyph,
                     std::uint8_t attribute, PenColours colours) {
  if (!pen_holds(pen, attribute, glyph.reverse())) {
    to = put_pen_change(to, pen, attribute, colours, glyph.reverse());
    pen = Pen{.known = true, .attribute = attribute, .reverse = glyph.reverse()};
  }
  if (glyph.line_drawing() != line_drawing && needs_its_set(glyph)) {
    to.bytes(glyph.line_drawing() ? kLineDrawingSet.data() : kAsciiSet.data(), kShiftBytes);
    line_drawing = glyph.line_drawing();
  }
}

// Writes a glyph's bytes, four copied.
void put_glyph(RoomWriter& to, const GlyphCode& glyph) {
  to.bytes_over(glyph.bytes, 4, glyph.size);
}

// Writes, in kCellRoom bytes of room, the bytes that write `glyph` in `attribute` at the cursor
// (append_cell_bytes).
void put_cell_bytes(RoomWriter& to, Pen& pen, bool& line_drawing, const GlyphCode& glyph,
                    std::uint8_t attribute, PenColours colours) {
  put_pen_and_set(to, pen, line_drawing, glyph, attribute, colours);
  put_glyph(to, glyph);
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
void move_cursor(TerminalShown& shown, int row, int column, const TerminalProfile& profile,
                 OutputRoom& room) {
  const CursorMoveBytes move =
      cursor_move_bytes(shown.cursor, row, column, profile.family, profile.positions_in_full);
  room.append(std::string_view(move.bytes, move.size));
  shown.cursor = CursorPlace{.known = true, .row = row, .column = column};
}

// Writes one cell at the terminal's cursor, which stands at (row, column) of the terminal.
void write_cell(TerminalShown& shown, int row, int column, const Cell& cell,
                const TerminalProfile& profile, OutputRoom& room) {
  RoomWriter to = room.room_for(kCellRoom);
  put_cell_bytes(to, shown.pen, shown.line_drawing, glyph_codes(profile.characters)[cell.character],
                 cell.attribute, colours_of(shown, profile));
  room.written(to);
  shown.page.at(page_row(shown, row), column) = cell;
  shown.cursor = cursor_after_glyph(shown.cursor, shown.columns);
}

std::size_t pen_change_size(const Pen& from, const Cell& cell, const TerminalProfile& profile,
                            PenColours colours) {
  char change[kPenChangeRoom];
  const RoomWriter end =
      put_pen_change(RoomWriter(change, sizeof change), from, cell.attribute, colours,
                     glyph_codes(profile.characters)[cell.character].reverse());
  return static_cast<std::size_t>(end.position() - change);
}

// Whether writing the unchanged cells between the cursor and `column` of the cursor's row again
// costs no more than moving over them, pen changes and character-set shifts included.
bool cheaper_to_rewrite_gap(const TerminalShown& shown, const VideoBuffer& page, int column,
                            const TerminalProfile& profile) {
  const int row = page_row(shown, shown.cursor.row);
  const Cell& target = page.at(row, column);
  const std::size_t by_move =
      cursor_move_bytes(shown.cursor, shown.cursor.row, column, profile.family,
                        profile.positions_in_full)
          .size +
      pen_change_size(shown.pen, target, profile, colours_of(shown, profile));
  // The target's character set is shifted to after either way, unless the gap leaves it so.
  const GlyphCode& target_glyph = glyph_codes(profile.characters)[target.character];
  const bool target_line_drawing = target_glyph.line_drawing();
  const auto shift = [&target_glyph, target_line_drawing](bool from) {
    return from != target_line_drawing && needs_its_set(target_glyph) ? kShiftBytes : 0;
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
  move_cursor(shown, row, column, profile, room);
}

// The shortest move to the right along a row: CUF with its count left out, ESC [ C.
constexpr std::size_t kShortestMoveRight = 3;

// One row's run of cells being written: the page's cells and the ones shown, from column 1 on,
// indexed from 0; what the terminal's pen and G0 hold, and the same as a cell's attribute and its
// glyph's video (held_attribute -1: no page attribute), which a cell going in them matches.
struct RowRun {
  const Cell* cells;
  Cell* shown_cells;
  int row;
  int end;    // the index past the last cell to write
  bool full;  // every cell counts as changed, and the row is recorded whole after
  const std::array<GlyphCode, 256>& glyphs;
  PenColours colours;
  Pen pen;
  bool line_drawing;
  int held_attribute;
  std::uint8_t held_video;

  bool changed(int i) const { return full || !(shown_cells[i] == cells[i]); }
  bool goes_in_pen(int i) const {
    return cells[i].attribute == held_attribute && glyphs[cells[i].character].video == held_video;
  }
};

// Where put_glyphs_in_pen stopped: the writer after the glyphs, and the index of the first cell
// not written.
struct GlyphsWritten {
  RoomWriter to;
  int next;
};

// Writes, in room for four bytes a cell, the glyphs' bytes of the changed cells from index i on,
// up to `end`, for as long as each goes in the pen and G0 as they stand (its attribute the one
// held, its glyph's video the one held); cell i does. Records them in `shown_cells`, unless the
// update is `full` (the row is recorded whole). Not inlined: BENCHMARKS.md tells why.
[[gnu::noinline]] GlyphsWritten put_glyphs_in_pen(RoomWriter to, const Cell* cells,
                                                  Cell* shown_cells, int i, int end, bool full,
                                                  const std::array<GlyphCode, 256>& glyphs,
                                                  int held_attribute, std::uint8_t held_video) {
  for (;;) {
    const Cell cell = cells[i];
    put_glyph(to, glyphs[cell.character]);
    if (!full) shown_cells[i] = cell;
    if (++i == end) break;
    const Cell next = cells[i];
    if (!full && shown_cells[i] == next) break;
    if (next.attribute != held_attribute || glyphs[next.character].video != held_video) break;
  }
  return GlyphsWritten{to, i};
}

// Room for a cell's glyph, at most four bytes copied, at each cell from index i on, and for the
// pen change and shift of the next: made again at each pen change or shift.
RoomWriter room_for_the_rest(OutputRoom& room, const RoomWriter& to, const RowRun& run, int i) {
  return room.room_from(to, kCellRoom + 4 * static_cast<std::size_t>(run.end - i));
}

// Writes changed cell i, which needs a pen change or a shift first, and returns the next index.
int write_cell_with_pen(RoomWriter& to, RowRun& run, int i, OutputRoom& room) {
  const Cell cell = run.cells[i];
  const GlyphCode& glyph = run.glyphs[cell.character];
  to = room_for_the_rest(room, to, run, i);
  put_cell_bytes(to, run.pen, run.line_drawing, glyph, cell.attribute, run.colours);
  run.held_attribute = cell.attribute;
  run.held_video = video_of(run.line_drawing, run.pen.reverse);
  run.shown_cells[i] = cell;
  return i + 1;
}

// From index i, a gap of unchanged cells: the index of the next changed cell, or `end`.
int next_changed(const RowRun& run, int i) {
  while (i < run.end && !run.changed(i)) ++i;
  return i;
}

// Crosses the gap of unchanged cells [i, next) before changed cell `next`, where all of them and
// cell `next` go in the pen: writes the gap's glyphs over, or, where shorter, moves past them (no
// move right costs less than a bare CUF, so a gap no longer is written over). False, with
// nothing written, where one does not go in the pen: the caller then reaches `next` itself.
bool cross_gap(RoomWriter& to, const RowRun& run, int i, int next, const TerminalProfile& profile) {
  if (!run.goes_in_pen(next)) return false;
  std::size_t gap_bytes = 0;
  for (int g = i; g < next; ++g) {
    if (!run.goes_in_pen(g)) return false;
    gap_bytes += run.glyphs[run.cells[g].character].size;
  }
  CursorMoveBytes move;
  if (gap_bytes > kShortestMoveRight) {
    move = cursor_move_bytes(CursorPlace{.known = true, .row = run.row, .column = i + 1}, run.row,
                             next + 1, profile.family, profile.positions_in_full);
  }
  // The move is shorter than the gap's glyphs, which have their room.
  if (move.size > 0 && move.size < gap_bytes) {
    to.bytes(move.bytes, move.size);
  } else {
    for (int g = i; g < next; ++g) put_glyph(to, run.glyphs[run.cells[g].character]);
  }
  return true;
}

// Writes the cells from `column` of the terminal's `row` on, up to `last`, from the cursor, which
// stands at `column`, whose cell has changed: each changed cell as its pen change, shift and glyph
// (the bytes of append_cell_bytes), the glyph's bytes alone where the pen and G0 already hold its
// attribute and set. A gap of unchanged cells that goes in the pen, with the changed cell after
// it, is crossed (cross_gap). `cells` and `shown_cells` are the row from column 1 on. Returns the
// first column left to the caller: a gap that ends the span or needs a pen change or shift.
int write_run(TerminalShown& shown, const Cell* cells, Cell* shown_cells, int row, int column,
              int last, bool full, const TerminalProfile& profile, OutputRoom& room) {
  RowRun run{.cells = cells,
             .shown_cells = shown_cells,
             .row = row,
             .end = last,
             .full = full,
             .glyphs = glyph_codes(profile.characters),
             .colours = colours_of(shown, profile),
             .pen = shown.pen,
             .line_drawing = shown.line_drawing,
             .held_attribute = shown.pen.known && !shown.pen.reset ? shown.pen.attribute : -1,
             .held_video = video_of(shown.line_drawing, shown.pen.reverse)};
  int i = column - 1;
  RoomWriter to = room_for_the_rest(room, room.room_for(0), run, i);
  // Cell i has changed, each time round.
  for (;;) {
    if (run.goes_in_pen(i)) {
      const GlyphsWritten written = put_glyphs_in_pen(
          to, cells, shown_cells, i, run.end, full, run.glyphs, run.held_attribute, run.held_video);
      to = written.to;
      i = written.next;
    } else {
      i = write_cell_with_pen(to, run, i, room);
    }
    if (i == run.end) break;
    if (run.changed(i)) continue;
    const int next = next_changed(run, i + 1);
    if (next == run.end || !cross_gap(to, run, i, next, profile)) break;
    i = next;
  }
  room.written(to);
  shown.pen = run.pen;
  shown.line_drawing = run.line_drawing;
  shown.cursor =
      cursor_after_glyph(CursorPlace{.known = true, .row = row, .column = i}, shown.columns);
  return i + 1;
}

// The part of the page an update covers on the terminal.
struct PageArea {
  int above;    // the page's rows left out above the terminal's first row (page_rows_above)
  int rows;     // the page's rows shown, from `above` + 1 on
  int columns;  // the page's columns shown
  bool full;    // every cell is drawn: the terminal was erased
  // The page covers the terminal's bottom-right cell, and it is not written, where the profile
  // says writing it may scroll: it keeps the erase's blank.
  bool skips_corner;
  // The page covers the whole terminal, so an erase reaches no cell outside it.
  bool covers_terminal;
};

PageArea page_area(const TerminalShown& shown, int above, const TerminalProfile& profile) {
  const int rows = std::min(kRows - above, shown.rows);
  const int columns = std::min(kColumns, shown.columns);
  const bool covers_terminal = rows == shown.rows && columns == shown.columns;
  return PageArea{.above = above,
                  .rows = rows,
                  .columns = columns,
                  .full = !shown.valid,
                  .skips_corner = covers_terminal && !profile.writes_bottom_right,
                  .covers_terminal = covers_terminal};
}

// Takes the colours the page is drawn in: bright backgrounds drawn as such change every cell that
// blinks, and a palette of the page's own (which only true colour can show) every colour, so a
// change of either redraws all; SyncTERM's bright-background mode follows the page.
void take_page_colours(TerminalShown& shown, const ScreenRequest& request,
                       const TerminalProfile& profile, std::string& out) {
  const bool bright_backgrounds =
      request.bright_backgrounds && capabilities_of(profile.family).colour_modes;
  if (bright_backgrounds != shown.bright_backgrounds) shown.valid = false;
  shown.bright_backgrounds = bright_backgrounds;
  std::optional<std::array<Rgb, 16>> palette;
  if (request.palette != nullptr &&
      pen_colours(profile, false, request.palette).palette != nullptr) {
    palette = *request.palette;
  }
  if (palette != shown.palette) shown.valid = false;
  shown.palette = palette;
  if (const bool mode = request.bright_backgrounds && profile.bright_background_mode;
      mode != shown.bright_background_mode) {
    out += mode ? "\x1b[?33h" : "\x1b[?33l";
    shown.bright_background_mode = mode;
  }
}

// Finds the area the page covers and, where the terminal's contents are not known (the first
// update, a resize, the rows shown moving, as on a 24-row terminal from the picture to the
// credits), erases it all.
PageArea start_update(TerminalShown& shown, const VideoBuffer& page, const TerminalProfile& profile,
                      OutputRoom& room) {
  const int above = page_rows_above(shown.rows, shown.columns, page);
  if (above != shown.rows_above) shown.valid = false;
  shown.rows_above = above;
  if (!shown.valid) {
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
  return page_area(shown, above, profile);
}

// Draws what changed on the terminal's `row`: the span `changes` names, or the whole row where
// none are known (in a full update every cell, else only if it differs).
void draw_row(TerminalShown& shown, const VideoBuffer& page, const PageChanges* changes,
              const PageArea& area, int row, const TerminalProfile& profile, OutputRoom& room) {
  const int at = row + area.above;
  const int last = area.skips_corner && row == area.rows ? area.columns - 1 : area.columns;
  int column = 1;
  int end = last;
  if (changes != nullptr) {
    const ChangedSpan& span = changes->rows[static_cast<std::size_t>(at - 1)];
    if (span.empty()) return;
    column = span.first;
    end = std::min<int>(span.last, last);
  } else if (!area.full &&
             std::memcmp(&shown.page.at(at, 1), &page.at(at, 1),
                         static_cast<std::size_t>(area.columns) * sizeof(Cell)) == 0) {
    return;
  }
  const Cell* cells = &page.at(at, 1);
  Cell* shown_cells = &shown.page.at(at, 1);
  while (column <= end) {
    if (!area.full && shown_cells[column - 1] == cells[column - 1]) {
      ++column;
      continue;
    }
    reach_cell(shown, page, row, column, profile, room);
    column = write_run(shown, cells, shown_cells, row, column, end, area.full, profile, room);
  }
  if (area.full) {
    std::memcpy(shown_cells, cells, static_cast<std::size_t>(area.columns) * sizeof(Cell));
  } else if (last < area.columns) {
    shown.page.at(at, area.columns) = page.at(at, area.columns);
  }
}

// Every update ends in ASCII, so whatever follows it (a give-back, another program) is read as
// text.
void end_in_ascii(TerminalShown& shown, OutputRoom& room) {
  if (!shown.line_drawing) return;
  room.append(kAsciiSet);
  shown.line_drawing = false;
}

// Places the cursor where the request has it, in its shape, and shows it.
void show_cursor(TerminalShown& shown, const ScreenRequest& request, const PageArea& area,
                 const TerminalProfile& profile, OutputRoom& room) {
  const int row = std::clamp(request.cursor_row - area.above, 1, area.rows);
  const int column = std::clamp(request.cursor_column, 1, area.columns);
  move_cursor(shown, row, column, profile, room);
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

// Draws the page's changes: everything after the cursor is hidden.
void draw_page(TerminalShown& shown, const ScreenRequest& request, const TerminalProfile& profile,
               std::string& out) {
  OutputRoom room(out);
  const PageArea area = start_update(shown, *request.page, profile, room);
  // With the changes known, only the spans they name are looked at; else every row, a row left
  // as it was passed over whole.
  const PageChanges* changes = area.full ? nullptr : request.changes;
  const int first_row = changes != nullptr ? std::max(1, changes->first_row - area.above) : 1;
  const int last_row =
      changes != nullptr ? std::min(area.rows, changes->last_row - area.above) : area.rows;
  for (int row = first_row; row <= last_row; ++row) {
    draw_row(shown, *request.page, changes, area, row, profile, room);
  }
  shown.valid = true;
  end_in_ascii(shown, room);
  if (request.cursor_visible) show_cursor(shown, request, area, profile, room);
}

// Whether a cell shows as a blank in the background (and blink) of `look`: its glyph a space in
// no other video.
bool blank_in(const Cell& cell, std::uint8_t look, const std::array<GlyphCode, 256>& glyphs) {
  const GlyphCode& glyph = glyphs[cell.character];
  return glyph.size == 1 && glyph.bytes[0] == ' ' && glyph.video == 0 &&
         (cell.attribute & 0xF0) == (look & 0xF0);
}

// Fewer changed cells than this are drawn as they are: an erase then never pays.
constexpr int kCellsWorthAnErase = kColumns;

// Whether the changes name fewer cells than kCellsWorthAnErase.
bool fewer_named_than_an_erase(const PageChanges& changes) {
  int named = 0;
  for (int row = std::max(1, changes.first_row); row <= std::min(kRows, changes.last_row); ++row) {
    const ChangedSpan& span = changes.rows[static_cast<std::size_t>(row - 1)];
    if (!span.empty()) named += span.last - span.first + 1;
  }
  return named < kCellsWorthAnErase;
}

// Whether at least kCellsWorthAnErase cells the terminal shows differ from the page, counted the
// same whether the changes are known or not, so that the bytes are the same either way.
bool many_cells_differ(const TerminalShown& shown, const ScreenRequest& request,
                       const PageArea& area) {
  if (area.full) return true;
  if (request.changes != nullptr && fewer_named_than_an_erase(*request.changes)) return false;
  int differ = 0;
  for (int row = 1; row <= area.rows; ++row) {
    for (int column = 1; column <= area.columns; ++column) {
      const int at = row + area.above;
      differ += shown.page.at(at, column) == request.page->at(at, column) ? 0 : 1;
    }
  }
  return differ >= kCellsWorthAnErase;
}

// The looks the terminal could be erased in before the page is drawn over it, where many cells
// change and the page covers the whole terminal: the pens of its commonest blanks where the
// terminal erases in the pen's background, else its defaults where their look is known.
std::vector<std::uint8_t> erase_looks(const TerminalShown& shown, const ScreenRequest& request,
                                      const TerminalProfile& profile) {
  // The usual update, a few cells told (the rows shown cannot then move but on 24 rows).
  if (shown.valid && request.changes != nullptr && shown.rows != kRows - 1 &&
      fewer_named_than_an_erase(*request.changes)) {
    return {};
  }
  const VideoBuffer& page = *request.page;
  const int above = page_rows_above(shown.rows, shown.columns, page);
  PageArea area = page_area(shown, above, profile);
  area.full = area.full || above != shown.rows_above;
  if (!area.covers_terminal || !many_cells_differ(shown, request, area)) return {};
  if (!profile.erases_in_pen) {
    const int defaults = capabilities_of(profile.family).defaults_look;
    if (defaults < 0) return {};
    return {static_cast<std::uint8_t>(defaults)};
  }
  const std::array<GlyphCode, 256>& glyphs = glyph_codes(profile.characters);
  std::array<int, 256> blanks{};
  for (int row = 1; row <= area.rows; ++row) {
    for (int column = 1; column <= area.columns; ++column) {
      const Cell& cell = page.at(row + above, column);
      if (blank_in(cell, cell.attribute, glyphs)) ++blanks[cell.attribute];
    }
  }
  constexpr std::size_t kLooksTried = 3;
  std::vector<std::uint8_t> looks;
  for (int attribute = 0; attribute < 256; ++attribute) {
    if (blanks[static_cast<std::size_t>(attribute)] > 0) {
      looks.push_back(static_cast<std::uint8_t>(attribute));
    }
  }
  std::stable_sort(looks.begin(), looks.end(),
                   [&blanks](std::uint8_t a, std::uint8_t b) { return blanks[a] > blanks[b]; });
  if (looks.size() > kLooksTried) looks.resize(kLooksTried);
  return looks;
}

// Erases the whole terminal, which the page covers, in `look`: in a pen of that look where the
// terminal erases in the pen's background, else in its defaults (which look so). Records what
// the terminal then shows: each blank of the page in that look as the page's own cell, every
// other cell as a blank in the look.
void erase_in_look(TerminalShown& shown, const VideoBuffer& page, std::uint8_t look,
                   const TerminalProfile& profile, std::string& out) {
  const int above = page_rows_above(shown.rows, shown.columns, page);
  // Where the terminal's contents are not known, nor is its pen (a resize may have left another).
  if (!shown.valid) shown.pen = Pen{};
  if (profile.erases_in_pen) {
    char change[kPenChangeRoom];
    const RoomWriter end = put_pen_change(RoomWriter(change, sizeof change), shown.pen, look,
                                          colours_of(shown, profile));
    out.append(change, static_cast<std::size_t>(end.position() - change));
    shown.pen = Pen{.known = true, .attribute = look};
  } else if (!(shown.pen.known && shown.pen.reset)) {
    out += "\x1b[0m";
    shown.pen = Pen{.known = true, .reset = true};
  }
  out += "\x1b[2J";
  if (!shown.valid) shown.line_drawing = false;
  const std::array<GlyphCode, 256>& glyphs = glyph_codes(profile.characters);
  for (std::size_t i = 0; i < page.cells.size(); ++i) {
    const Cell& cell = page.cells[i];
    shown.page.cells[i] = blank_in(cell, look, glyphs) ? cell : Cell{' ', look};
  }
  shown.valid = true;
  shown.rows_above = above;
  // A BBS terminal's erase homes the cursor, xterm's leaves it.
  shown.cursor = CursorPlace{};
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
  RoomWriter to(bytes, sizeof bytes);
  put_cell_bytes(to, pen, line_drawing, glyph_codes(profile.characters)[cell.character],
                 cell.attribute, pen_colours(profile));
  out.append(bytes, static_cast<std::size_t>(to.position() - bytes));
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
  // Hidden first, so the cursor is never seen jumping about while the cells are drawn.
  if (!request.cursor_visible && shown.cursor_visible) {
    out += "\x1b[?25l";
    shown.cursor_visible = false;
  }
  take_page_colours(shown, request, profile, out);
  const std::vector<std::uint8_t> looks = erase_looks(shown, request, profile);
  if (looks.empty()) {
    draw_page(shown, request, profile, out);
    return;
  }
  // The page drawn as it stands and over an erase in each look, the shortest kept.
  TerminalShown best_shown = shown;
  std::string best;
  draw_page(best_shown, request, profile, best);
  for (const std::uint8_t look : looks) {
    TerminalShown erased_shown = shown;
    std::string erased;
    erase_in_look(erased_shown, *request.page, look, profile, erased);
    ScreenRequest whole = request;
    whole.changes = nullptr;
    draw_page(erased_shown, whole, profile, erased);
    if (erased.size() < best.size()) {
      best = std::move(erased);
      best_shown = std::move(erased_shown);
    }
  }
  out += best;
  shown = std::move(best_shown);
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
                     std::clamp(cursor_column, 1, kColumns), family, true);
  out += capabilities.give_back_modes;
  if (bright_background_mode) out += "\x1b[?33l";
  return out;
}

}  // namespace bbs
