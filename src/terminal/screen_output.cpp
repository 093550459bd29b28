// Sequences this file sends:
//   CSI 0 m, CSI ... m     SGR: reset; colours 30-37/90-97/40-47, 38;5;n/48;5;n,
//   38;2;r;g;b/48;2;...,
//                          blink 5 / 25
//   CSI H, CSI r;c H       cursor position (a part equal to 1 left out)
//   CSI n C / D, CR        cursor right / left / to column 1 on the same row
//   CSI n B, CSI r d       cursor down / to row r (VPA)
//   CSI n G                cursor to column n (CHA)
//   CSI 2 J                erase the whole terminal (first update and after a resize)
//   CSI ? 25 l / h         hide / show the cursor
//   CSI 4 SP q, 2 SP q     underline / block cursor; CSI 0 SP q the user's default shape
//   CSI ? 1036 l           metaSendsEscape off (set at take-over)
#include "terminal/screen_output.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "terminal/glyphs.h"

namespace bbs {
namespace {

// DOS colour numbers pack blue 1, green 2, red 4; SGR numbers pack red 1, green 2, blue 4.
constexpr std::array<int, 8> kSgrIndex = {0, 4, 2, 6, 1, 5, 3, 7};

struct Rgb {
  int r, g, b;
};
constexpr std::array<Rgb, 16> kVgaPalette = {{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};
// The nearest colours of the xterm 256-colour palette (16-255, which themes do not change).
constexpr std::array<int, 16> kNearest256 = {16,  19, 34, 37, 124, 127, 130, 248,
                                             240, 63, 83, 87, 203, 207, 227, 231};

void append_number(std::string& out, int n) {
  out += std::to_string(n);
}

// Appends the SGR parameter that sets colour `colour` (0-15) as foreground or background.
void append_colour(std::string& out, int colour, bool foreground, ColourMode mode) {
  switch (mode) {
    case ColourMode::ansi16:
      if (foreground) {
        append_number(out, (colour < 8 ? 30 : 90) + kSgrIndex[colour & 7]);
      } else {
        append_number(out, (colour < 8 ? 40 : 100) + kSgrIndex[colour & 7]);
      }
      break;
    case ColourMode::palette256:
      out += foreground ? "38;5;" : "48;5;";
      append_number(out, kNearest256[colour]);
      break;
    case ColourMode::truecolor: {
      const Rgb& c = kVgaPalette[colour];
      out += foreground ? "38;2;" : "48;2;";
      append_number(out, c.r);
      out += ';';
      append_number(out, c.g);
      out += ';';
      append_number(out, c.b);
      break;
    }
  }
}

// Appends the shortest SGR that changes the pen from `shown` to `attribute`.
void change_attribute(TerminalShown& shown, std::uint8_t attribute, ColourMode mode,
                      std::string& out) {
  if (shown.attribute_known && shown.attribute == attribute) return;
  std::string params;
  auto add = [&params](auto&& append) {
    if (!params.empty()) params += ';';
    append();
  };
  const bool full = !shown.attribute_known;
  if (full) params += '0';
  if (full ? blinks(attribute) : blinks(attribute) != blinks(shown.attribute)) {
    add([&] { params += blinks(attribute) ? "5" : "25"; });
  }
  if (full || foreground_of(attribute) != foreground_of(shown.attribute)) {
    add([&] { append_colour(params, foreground_of(attribute), true, mode); });
  }
  if (full || background_of(attribute) != background_of(shown.attribute)) {
    add([&] { append_colour(params, background_of(attribute), false, mode); });
  }
  out += "\x1b[";
  out += params;
  out += 'm';
  shown.attribute = attribute;
  shown.attribute_known = true;
}

std::string csi_count(int n, char final_byte) {
  std::string s = "\x1b[";
  if (n != 1) s += std::to_string(n);
  s += final_byte;
  return s;
}

std::string absolute_move(int row, int column) {
  std::string s = "\x1b[";
  if (row != 1) s += std::to_string(row);
  if (column != 1) {
    s += ';';
    s += std::to_string(column);
  }
  s += 'H';
  return s;
}

// The shortest way to move within a row from `from` to `to` (both known).
std::string horizontal_move(int from, int to) {
  if (from == to) return {};
  std::string best = to == 1 ? std::string("\r") : csi_count(to, 'G');
  std::string relative = to > from ? csi_count(to - from, 'C') : csi_count(from - to, 'D');
  return relative.size() < best.size() ? relative : best;
}

// Appends the shortest cursor move to (row, column) and records it.
void move_cursor(TerminalShown& shown, int row, int column, std::string& out) {
  if (shown.cursor_known && shown.cursor_row == row && shown.cursor_column == column) return;
  std::string best = absolute_move(row, column);
  if (shown.cursor_known) {
    std::string vertical;
    if (row > shown.cursor_row) {
      vertical = csi_count(row - shown.cursor_row, 'B');
    } else if (row < shown.cursor_row) {
      vertical = csi_count(shown.cursor_row - row, 'A');
    }
    std::string candidate = vertical + horizontal_move(shown.cursor_column, column);
    if (candidate.size() < best.size()) best = candidate;
    // Line feeds after a carriage return: two bytes a row, never scrolling since row is on screen.
    if (row > shown.cursor_row && column == 1) {
      std::string feeds = "\r" + std::string(row - shown.cursor_row, '\n');
      if (feeds.size() < best.size()) best = feeds;
    }
  }
  out += best;
  shown.cursor_known = true;
  shown.cursor_row = row;
  shown.cursor_column = column;
}

// Writes one cell at the terminal's cursor, which is at (row, column).
void write_cell(TerminalShown& shown, int row, int column, const Cell& cell, ColourMode mode,
                std::string& out) {
  change_attribute(shown, cell.attribute, mode, out);
  out += glyph_utf8(cell.character);
  shown.page.at(row, column) = cell;
  if (column >= shown.columns) {
    // The terminal now stands in its pending-wrap state: only an absolute move is safe.
    shown.cursor_known = false;
  } else {
    shown.cursor_column = column + 1;
  }
}

// How many bytes it costs to rewrite the unchanged cells from `column` up to (not including)
// `next` in the current pen, or -1 when one of them needs another pen.
int rewrite_cost(const TerminalShown& shown, const VideoBuffer& page, int row, int column,
                 int next) {
  int cost = 0;
  for (int c = column; c < next; ++c) {
    const Cell& cell = page.at(row, c);
    if (!shown.attribute_known || cell.attribute != shown.attribute) return -1;
    cost += static_cast<int>(glyph_utf8(cell.character).size());
  }
  return cost;
}

}  // namespace

ColourMode colour_mode_from_environment(const char* colorterm, const char* term) {
  if (colorterm != nullptr &&
      (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
    return ColourMode::truecolor;
  }
  if (term != nullptr && std::strstr(term, "256color") != nullptr) return ColourMode::palette256;
  return ColourMode::ansi16;
}

void render_update(TerminalShown& shown, const ScreenRequest& request, ColourMode mode,
                   std::string& out) {
  const VideoBuffer& page = *request.page;
  if (!request.cursor_visible && shown.cursor_visible) {
    out += "\x1b[?25l";
    shown.cursor_visible = false;
  }
  const bool full = !shown.valid;
  if (full) {
    out += "\x1b[0m\x1b[H\x1b[2J";
    shown.page = VideoBuffer{};
    shown.attribute_known = false;  // SGR 0 is no page attribute: the first cell sets the pen
    shown.cursor_known = true;
    shown.cursor_row = 1;
    shown.cursor_column = 1;
  }
  const int rows = std::min(kRows, shown.rows);
  const int columns = std::min(kColumns, shown.columns);
  for (int row = 1; row <= rows; ++row) {
    int column = 1;
    while (column <= columns) {
      if (!full && shown.page.at(row, column) == page.at(row, column)) {
        ++column;
        continue;
      }
      // Reach this changed cell: by a move, or by rewriting a short gap of unchanged cells.
      if (shown.cursor_known && shown.cursor_row == row && shown.cursor_column < column) {
        const int gap_cost = rewrite_cost(shown, page, row, shown.cursor_column, column);
        std::string probe;
        TerminalShown scratch = shown;
        move_cursor(scratch, row, column, probe);
        if (gap_cost >= 0 && gap_cost <= static_cast<int>(probe.size())) {
          for (int c = shown.cursor_column; c < column; ++c) {
            write_cell(shown, row, c, page.at(row, c), mode, out);
          }
        }
      }
      move_cursor(shown, row, column, out);
      write_cell(shown, row, column, page.at(row, column), mode, out);
      ++column;
    }
  }
  shown.valid = true;

  if (request.cursor_visible) {
    const int row = std::clamp(request.cursor_row, 1, std::min(kRows, shown.rows));
    const int column = std::clamp(request.cursor_column, 1, std::min(kColumns, shown.columns));
    move_cursor(shown, row, column, out);
    if (!shown.shape_set || shown.cursor_shape != request.cursor_shape) {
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

std::string give_back_sequence(int cursor_row, int cursor_column) {
  std::string out = "\x1b[0m\x1b[0 q";
  out += absolute_move(std::clamp(cursor_row, 1, kRows), std::clamp(cursor_column, 1, kColumns));
  out += "\x1b[?25h\x1b[?1036l";
  return out;
}

}  // namespace bbs
