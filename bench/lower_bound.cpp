#include "lower_bound.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "render/glyphs.h"
#include "render/palette.h"

namespace bbs::bench {
namespace {

constexpr int kEraseBytes = 4;  // CSI 2 J
constexpr int kResetBytes = 4;  // CSI 0 m
constexpr int kShiftBytes = 3;  // ESC ( 0, ESC ( B
constexpr std::size_t kEraseCandidates = 4;

// What the model allows a terminal of a profile, written out here from what the families are
// known to take rather than read from the renderer: the moves, the colours, the erases, the
// glyphs' bytes and the bottom-right cell.
struct Model {
  ColourMode mode = ColourMode::ansi16;
  bool bright_as_bold = false;       // the 8 colours, bright as bold, off only by a reset
  bool column_and_row_moves = true;  // CHA and VPA
  bool positions_in_full = false;    // CUP with both numbers
  bool erases_in_pen = true;         // else only in the defaults, light grey on black
  bool writes_corner = true;
  CharacterSet characters = CharacterSet::utf8;
  bool erase_homes = false;  // CSI 2 J also homes the cursor (BBS terminals)
};

Model model_of(const TerminalProfile& profile) {
  const bool xterm = profile.family == TerminalFamily::xterm;
  return Model{
      .mode = profile.colours,
      .bright_as_bold = !xterm || (profile.bright_as_bold && profile.colours == ColourMode::ansi16),
      .column_and_row_moves = xterm,
      .positions_in_full = profile.positions_in_full,
      .erases_in_pen = profile.erases_in_pen,
      .writes_corner = profile.writes_bottom_right,
      .characters = profile.characters,
      .erase_homes = profile.family == TerminalFamily::ansi_bbs};
}

// A glyph's bytes, and whether it needs G0 as DEC Special Graphics (1), as ASCII (0), or takes
// either (-1: an ASCII byte below 0x5F, which the graphics set leaves as it is).
struct GlyphBytes {
  int size = 1;
  int set = -1;
  bool reverse = false;  // written in reverse video (a DEC terminal's blocks)
};

GlyphBytes glyph_bytes_of(std::uint8_t character, CharacterSet characters) {
  if (characters == CharacterSet::utf8) {
    return {static_cast<int>(glyph_utf8(character).size()), -1};
  }
  if (characters == CharacterSet::cp437) return {1, -1};
  const GlyphSent sent = glyph_sent(character, characters);
  if (sent.line_drawing) return {1, 1, sent.reverse};
  return {1, static_cast<unsigned char>(sent.bytes[0]) < 0x5F ? -1 : 0, sent.reverse};
}

bool blank_glyph(std::uint8_t character, CharacterSet characters) {
  if (character == 0 || character == ' ' || character == 0xFF) return true;
  if (characters != CharacterSet::dec_graphics) return false;
  const GlyphSent sent = glyph_sent(character, characters);
  return sent.bytes == " " && !sent.reverse && !sent.line_drawing;
}

// Whether the terminal's cell, as `from` has it, already looks like `to`: the same, or both
// blanks in one background.
bool looks_alike(const Cell& from, const Cell& to, CharacterSet characters) {
  if (from == to) return true;
  return blank_glyph(from.character, characters) && blank_glyph(to.character, characters) &&
         (from.attribute & 0xF0) == (to.attribute & 0xF0);
}

// SGR bytes with bright as bold: bold, blink and reverse go off only by a reset.
int bold_pen_change_bytes(std::optional<std::uint8_t> from, std::uint8_t to, bool from_reverse,
                          bool to_reverse) {
  if (from && *from == to && from_reverse == to_reverse) return 0;
  const auto from_reset = [to, to_reverse] {
    int params = 1;  // 0
    int count = 1;
    if (foreground_of(to) >= 8) params += 1, ++count;
    if (blinks(to)) params += 1, ++count;
    if (to_reverse) params += 1, ++count;
    params += 2 + 2;  // 3x, 4x
    count += 2;
    return 2 + params + (count - 1) + 1;
  };
  if (!from) return from_reset();
  const bool off = (foreground_of(*from) >= 8 && foreground_of(to) < 8) ||
                   (blinks(*from) && !blinks(to)) || (from_reverse && !to_reverse);
  if (off) return from_reset();
  int params = 0;
  int count = 0;
  if (foreground_of(to) >= 8 && foreground_of(*from) < 8) params += 1, ++count;
  if (blinks(to) && !blinks(*from)) params += 1, ++count;
  if (to_reverse && !from_reverse) params += 1, ++count;
  if ((foreground_of(to) & 7) != (foreground_of(*from) & 7)) params += 2, ++count;
  if (background_of(to) != background_of(*from)) params += 2, ++count;
  return std::min(from_reset(), 2 + params + (count - 1) + 1);
}

int model_pen_change_bytes(const Model& model, std::optional<std::uint8_t> from, std::uint8_t to,
                           bool from_reverse = false, bool to_reverse = false) {
  return model.bright_as_bold ? bold_pen_change_bytes(from, to, from_reverse, to_reverse)
                              : pen_change_bytes(from, to, model.mode);
}

int digits(int n) {
  return static_cast<int>(std::to_string(n).size());
}

// Bytes of the SGR parameter setting colour `colour` as foreground or background.
int colour_parameter_bytes(int colour, bool foreground, ColourMode mode) {
  switch (mode) {
    case ColourMode::ansi16:
      return (!foreground && colour >= 8) ? 3 : 2;
    case ColourMode::palette256:
      return 5 + digits(kNearest256[colour]);  // 38;5;n
    case ColourMode::truecolor: {
      const Rgb& c = kTextModePalette[colour];
      return 5 + digits(c.red) + 1 + digits(c.green) + 1 + digits(c.blue);  // 38;2;r;g;b
    }
  }
  return 0;
}

// CSI n X with n left out when it is 1.
int counted_bytes(int n) {
  return 3 + (n == 1 ? 0 : digits(n));
}

int absolute_move_bytes(int row, int column, bool in_full = false) {
  if (in_full) return 4 + digits(row) + digits(column);
  int bytes = 3;  // CSI H
  if (row != 1) bytes += digits(row);
  if (column != 1) bytes += 1 + digits(column);
  return bytes;
}

// The cheapest way to the given column within the cursor's row.
int horizontal_bytes(int from, int to, bool column_moves = true) {
  if (from == to) return 0;
  int best = column_moves ? counted_bytes(to) : 1 << 20;  // CHA
  if (to == 1) best = 1;                                  // CR
  best = std::min(best, to > from ? counted_bytes(to - from) : counted_bytes(from - to));
  if (to < from) best = std::min(best, from - to);               // backspaces
  if (to > 1) best = std::min(best, 1 + counted_bytes(to - 1));  // CR then forward
  return best;
}

struct Path {
  long long bytes = 0;
  BoundState state;
};

// Bytes to rewrite the unchanged cells of `row` from the cursor up to `column`, or -1 when one
// of them needs another pen.
long long rewrite_bytes(const BoundState& state, const VideoBuffer& page, int row, int column,
                        const Model& model) {
  if (!state.cursor_known || state.pending_wrap || state.cursor_row != row ||
      state.cursor_column >= column) {
    return -1;
  }
  long long bytes = 0;
  for (int c = state.cursor_column; c < column; ++c) {
    const Cell& cell = page.at(row, c);
    const GlyphBytes glyph = glyph_bytes_of(cell.character, model.characters);
    if (!state.pen_known || cell.attribute != state.pen || glyph.reverse != state.pen_reverse) {
      return -1;
    }
    bytes += glyph.size;
  }
  return bytes;
}

int model_move_bytes(const BoundState& state, int row, int column, const Model& model);

// Writes every cell of `to` that does not already look so in `from` (every cell when `from` is
// unknown).
Path draw_changes(const std::optional<VideoBuffer>& from, const VideoBuffer& to, const Model& model,
                  BoundState state) {
  Path path;
  int set = 0;  // G0: 0 ASCII, 1 DEC Special Graphics
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const Cell& cell = to.at(row, column);
      if (from && looks_alike(from->at(row, column), cell, model.characters)) continue;
      if (row == kRows && column == kColumns && !model.writes_corner) continue;
      if (!state.cursor_known || state.pending_wrap || state.cursor_row != row ||
          state.cursor_column != column) {
        const long long rewrite = rewrite_bytes(state, to, row, column, model);
        const long long move = model_move_bytes(state, row, column, model);
        path.bytes += rewrite >= 0 ? std::min(rewrite, move) : move;
      }
      const GlyphBytes glyph = glyph_bytes_of(cell.character, model.characters);
      if (!state.pen_known || state.pen != cell.attribute || state.pen_reverse != glyph.reverse) {
        path.bytes += model_pen_change_bytes(
            model, state.pen_known ? std::optional<std::uint8_t>(state.pen) : std::nullopt,
            cell.attribute, state.pen_reverse, glyph.reverse);
        state.pen_known = true;
        state.pen = cell.attribute;
        state.pen_reverse = glyph.reverse;
      }
      if (glyph.set >= 0 && glyph.set != set) {
        path.bytes += kShiftBytes;
        set = glyph.set;
      }
      path.bytes += glyph.size;
      state.cursor_known = true;
      state.cursor_row = row;
      state.pending_wrap = column == kColumns;
      state.cursor_column = state.pending_wrap ? kColumns : column + 1;
    }
  }
  if (set == 1) path.bytes += kShiftBytes;
  path.state = state;
  return path;
}

int model_move_bytes(const BoundState& state, int row, int column, const Model& model) {
  int best = absolute_move_bytes(row, column, model.positions_in_full);
  if (!state.cursor_known) return best;
  if (state.pending_wrap) {
    if (row == state.cursor_row + 1 && column == 1 && state.cursor_row < kRows) return 0;
    BoundState returned = state;
    returned.pending_wrap = false;
    returned.cursor_column = 1;
    return std::min(best, 1 + model_move_bytes(returned, row, column, model));
  }
  const int from_row = state.cursor_row;
  const int from_column = state.cursor_column;
  int vertical = 0;
  if (row != from_row) {
    vertical = counted_bytes(std::abs(row - from_row));                              // CUU/CUD
    if (model.column_and_row_moves) vertical = std::min(vertical, 3 + digits(row));  // VPA
    if (row > from_row) vertical = std::min(vertical, row - from_row);               // line feeds
  }
  return std::min(best,
                  vertical + horizontal_bytes(from_column, column, model.column_and_row_moves));
}

long long lower_bound_in(const std::optional<VideoBuffer>& from, const VideoBuffer& to,
                         const Model& model, BoundState& state) {
  Path best = draw_changes(from, to, model, state);
  // Or erase everything, in the pen of one of the blank cells where the terminal erases in the
  // pen's background, else in its defaults, and draw the rest over it. Only the commonest blank
  // pens can pay for the erase.
  std::vector<std::uint8_t> candidates;
  if (model.erases_in_pen) {
    std::array<int, 256> blanks{};
    for (const Cell& cell : to.cells) {
      if (blank_glyph(cell.character, model.characters)) ++blanks[cell.attribute];
    }
    for (int attribute = 0; attribute < 256; ++attribute) {
      if (blanks[attribute] > 0) candidates.push_back(static_cast<std::uint8_t>(attribute));
    }
    std::sort(candidates.begin(), candidates.end(),
              [&blanks](std::uint8_t a, std::uint8_t b) { return blanks[a] > blanks[b]; });
    if (candidates.size() > kEraseCandidates) candidates.resize(kEraseCandidates);
  } else {
    candidates.push_back(0x07);
  }
  for (std::uint8_t attribute : candidates) {
    BoundState erased = state;
    long long bytes = kEraseBytes;
    if (model.erases_in_pen) {
      bytes += model_pen_change_bytes(
          model, state.pen_known ? std::optional<std::uint8_t>(state.pen) : std::nullopt, attribute,
          state.pen_reverse, false);
      erased.pen_known = true;
      erased.pen = attribute;
      erased.pen_reverse = false;
    } else {
      bytes += kResetBytes;
      erased.pen_known = false;  // the defaults: no page attribute
      erased.pen_reverse = false;
    }
    // A BBS terminal's erase homes the cursor; xterm's and a DEC terminal's leave it.
    if (model.erase_homes) {
      erased.cursor_known = true;
      erased.cursor_row = 1;
      erased.cursor_column = 1;
      erased.pending_wrap = false;
    }
    VideoBuffer blank;
    for (Cell& cell : blank.cells) cell = Cell{' ', attribute};
    Path path = draw_changes(blank, to, model, erased);
    path.bytes += bytes;
    if (path.bytes < best.bytes) best = path;
  }
  state = best.state;
  return best.bytes;
}

}  // namespace

int pen_change_bytes(std::optional<std::uint8_t> from, std::uint8_t to, ColourMode mode) {
  if (from && *from == to) return 0;
  const int foreground = colour_parameter_bytes(foreground_of(to), true, mode);
  const int background = colour_parameter_bytes(background_of(to), false, mode);
  // From the reset: 0, then each part the reset does not already give.
  int full = 3 + 1 + 1 + foreground + 1 + background + (blinks(to) ? 2 : 0);
  if (!from) return full;
  int params = 0;
  int count = 0;
  if (blinks(*from) != blinks(to)) {
    params += blinks(to) ? 1 : 2;
    ++count;
  }
  if (foreground_of(*from) != foreground_of(to)) {
    params += foreground;
    ++count;
  }
  if (background_of(*from) != background_of(to)) {
    params += background;
    ++count;
  }
  return std::min(full, 2 + params + (count - 1) + 1);
}

int cursor_move_bytes(const BoundState& state, int row, int column) {
  return model_move_bytes(state, row, column, Model{});
}

long long strict_lower_bound(const std::optional<VideoBuffer>& from, const VideoBuffer& to,
                             ColourMode mode, BoundState& state) {
  TerminalProfile profile = profile_for_terminal_type("xterm");
  profile.colours = mode;
  return strict_lower_bound(from, to, profile, state);
}

long long strict_lower_bound(const std::optional<VideoBuffer>& from, const VideoBuffer& to,
                             const TerminalProfile& profile, BoundState& state) {
  return lower_bound_in(from, to, model_of(profile), state);
}

}  // namespace bbs::bench
