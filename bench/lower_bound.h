// A stricter lower bound than update_cost.h's run-by-run one: the fewest bytes any
// cell-by-cell renderer could send for an update. Beside the changed cells' UTF-8 and the
// shortest SGR changes it takes the cheapest way to each run of changed cells among more moves
// (backspaces, line feeds, rewriting the unchanged cells in between), and a full erase where
// that pays, a blank counting as drawn where the erase left one in its background. Tricks that
// shift cells (insert/delete character, repeat) are not counted; neither is hiding or showing the
// cursor.
#pragma once

#include <cstdint>
#include <optional>

#include "page/video_buffer.h"
#include "render/screen_output.h"

namespace bbs::bench {

// What a renderer knows of the terminal between updates.
struct BoundState {
  bool cursor_known = false;  // false at first
  int cursor_row = 1;
  int cursor_column = 1;
  // A glyph was just written in the last column: the next glyph lands at column 1 of the next
  // row by itself; a carriage return gets back to column 1 of this one.
  bool pending_wrap = false;
  bool pen_known = false;
  std::uint8_t pen = 0;
  bool pen_reverse = false;  // in reverse video (a DEC terminal's blocks)
};

// Bytes of the shortest SGR that changes the pen to `to` (from `from`, or from nothing known).
int pen_change_bytes(std::optional<std::uint8_t> from, std::uint8_t to, ColourMode mode);

// Bytes of the shortest cursor move from `state` to (row, column), rewriting of cells aside.
int cursor_move_bytes(const BoundState& state, int row, int column);

// The lower bound for turning `from` (nothing: the terminal's contents are unknown) into `to`,
// erasing the whole terminal first when that is cheaper. Updates `state` as the cheapest path
// leaves it.
long long strict_lower_bound(const std::optional<VideoBuffer>& from, const VideoBuffer& to,
                             ColourMode mode, BoundState& state);

// The same for a terminal of `profile` (as a terminal type gives it): its glyphs' bytes (and the
// shifts of a DEC terminal's character set where a glyph needs its set), its colours (bright as
// bold where the family has no colour modes), its moves, its erases (in the pen's background, or
// in its defaults alone) and its bottom-right cell (counting nothing where it is not written).
long long strict_lower_bound(const std::optional<VideoBuffer>& from, const VideoBuffer& to,
                             const TerminalProfile& profile, BoundState& state);

}  // namespace bbs::bench
