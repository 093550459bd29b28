// The fewest bytes any cell-by-cell renderer could send for an update: the UTF-8 bytes of every
// changed cell, the shortest cursor move to each run of changed cells (a move sequence, or
// rewriting the unchanged cells in between when that is shorter), and the shortest SGR change
// each changed cell needs. Tricks that shift cells (insert/delete character, repeat) are not
// counted; neither is hiding or showing the cursor.
#pragma once

#include <cstdint>
#include <optional>

#include "console/video_buffer.h"
#include "terminal/screen_output.h"

namespace bbs::bench {

// What a renderer knows of the terminal between updates.
struct BoundState {
  bool cursor_known = false;  // false at first and after writing the last column
  int cursor_row = 1;
  int cursor_column = 1;
  bool pen_known = false;
  std::uint8_t pen = 0;
};

// Bytes of the shortest SGR that changes the pen to `to` (from `from`, or from nothing known).
int pen_change_bytes(std::optional<std::uint8_t> from, std::uint8_t to, ColourMode mode);

// Bytes of the shortest cursor move from `state` to (row, column), rewriting of cells aside.
int cursor_move_bytes(const BoundState& state, int row, int column);

// The lower bound for turning `from` (nothing: the terminal's contents are unknown) into `to`,
// erasing the whole terminal first when that is cheaper. Updates `state` as the cheapest path
// leaves it.
long long update_lower_bound(const std::optional<VideoBuffer>& from, const VideoBuffer& to,
                             ColourMode mode, BoundState& state);

}  // namespace bbs::bench
