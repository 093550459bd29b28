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
constexpr std::size_t kEraseCandidates = 4;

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

int absolute_move_bytes(int row, int column) {
  int bytes = 3;  // CSI H
  if (row != 1) bytes += digits(row);
  if (column != 1) bytes += 1 + digits(column);
  return bytes;
}

// The cheapest way to the given column within the cursor's row.
int horizontal_bytes(int from, int to) {
  if (from == to) return 0;
  int best = counted_bytes(to);  // CHA
  if (to == 1) best = 1;         // CR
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
long long rewrite_bytes(const BoundState& state, const VideoBuffer& page, int row, int column) {
  if (!state.cursor_known || state.pending_wrap || state.cursor_row != row ||
      state.cursor_column >= column) {
    return -1;
  }
  long long bytes = 0;
  for (int c = state.cursor_column; c < column; ++c) {
    const Cell& cell = page.at(row, c);
    if (!state.pen_known || cell.attribute != state.pen) return -1;
    bytes += static_cast<long long>(glyph_utf8(cell.character).size());
  }
  return bytes;
}

// Writes every cell of `to` that differs from `from` (every cell when `from` is unknown).
Path draw_changes(const std::optional<VideoBuffer>& from, const VideoBuffer& to, ColourMode mode,
                  BoundState state) {
  Path path;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const Cell& cell = to.at(row, column);
      if (from && from->at(row, column) == cell) continue;
      if (!state.cursor_known || state.pending_wrap || state.cursor_row != row ||
          state.cursor_column != column) {
        const long long rewrite = rewrite_bytes(state, to, row, column);
        const long long move = cursor_move_bytes(state, row, column);
        path.bytes += rewrite >= 0 ? std::min(rewrite, move) : move;
      }
      if (!state.pen_known || state.pen != cell.attribute) {
        path.bytes += pen_change_bytes(
            state.pen_known ? std::optional<std::uint8_t>(state.pen) : std::nullopt, cell.attribute,
            mode);
        state.pen_known = true;
        state.pen = cell.attribute;
      }
      path.bytes += static_cast<long long>(glyph_utf8(cell.character).size());
      state.cursor_known = true;
      state.cursor_row = row;
      state.pending_wrap = column == kColumns;
      state.cursor_column = state.pending_wrap ? kColumns : column + 1;
    }
  }
  path.state = state;
  return path;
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
  int best = absolute_move_bytes(row, column);
  if (!state.cursor_known) return best;
  if (state.pending_wrap) {
    if (row == state.cursor_row + 1 && column == 1 && state.cursor_row < kRows) return 0;
    BoundState returned = state;
    returned.pending_wrap = false;
    returned.cursor_column = 1;
    return std::min(best, 1 + cursor_move_bytes(returned, row, column));
  }
  const int from_row = state.cursor_row;
  const int from_column = state.cursor_column;
  int vertical = 0;
  if (row != from_row) {
    vertical = std::min(counted_bytes(std::abs(row - from_row)), 3 + digits(row));  // CUU/CUD, VPA
    if (row > from_row) vertical = std::min(vertical, row - from_row);              // line feeds
  }
  return std::min(best, vertical + horizontal_bytes(from_column, column));
}

long long strict_lower_bound(const std::optional<VideoBuffer>& from, const VideoBuffer& to,
                             ColourMode mode, BoundState& state) {
  Path best = draw_changes(from, to, mode, state);
  // Or erase everything in the pen of one of the blank cells, and draw the rest over it.
  // Only the commonest blank pens can pay for the erase.
  std::array<int, 256> blanks{};
  for (const Cell& cell : to.cells) {
    if (cell.character == ' ') ++blanks[cell.attribute];
  }
  std::vector<std::uint8_t> candidates;
  for (int attribute = 0; attribute < 256; ++attribute) {
    if (blanks[attribute] > 0) candidates.push_back(static_cast<std::uint8_t>(attribute));
  }
  std::sort(candidates.begin(), candidates.end(),
            [&blanks](std::uint8_t a, std::uint8_t b) { return blanks[a] > blanks[b]; });
  if (candidates.size() > kEraseCandidates) candidates.resize(kEraseCandidates);
  for (std::uint8_t attribute : candidates) {
    BoundState erased = state;
    long long bytes = pen_change_bytes(
        state.pen_known ? std::optional<std::uint8_t>(state.pen) : std::nullopt, attribute, mode);
    bytes += kEraseBytes;
    erased.pen_known = true;
    erased.pen = attribute;
    VideoBuffer blank;
    for (Cell& cell : blank.cells) cell = Cell{' ', attribute};
    Path path = draw_changes(blank, to, mode, erased);
    path.bytes += bytes;
    if (path.bytes < best.bytes) best = path;
  }
  state = best.state;
  return best.bytes;
}

}  // namespace bbs::bench
