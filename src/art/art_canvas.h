// The page as the art readers fill it: cells placed by the art's own row and column, those
// outside the page's 80 x 25 counted as cut, never stored.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>

#include "art/art_page.h"

namespace bbs {

struct ArtCanvas {
  ArtPage& page;
  int widest = 0;  // the rightmost column and lowest row anything was placed in, cut or not
  int tallest = 0;

  // Places `cell` at `row`, `column` (from 1) of the art.
  void put(int row, int column, Cell cell) {
    widest = std::max(widest, column);
    tallest = std::max(tallest, row);
    if (row <= kRows && column <= kColumns) page.cells.at(row, column) = cell;
  }

  // Places `glyphs` in `attribute` from `row`, `column` (from 1) rightwards, as put would.
  void put_run(int row, int column, std::span<const std::uint8_t> glyphs, std::uint8_t attribute) {
    const int last = column + static_cast<int>(glyphs.size()) - 1;
    widest = std::max(widest, last);
    tallest = std::max(tallest, row);
    if (row > kRows || column > kColumns) return;
    Cell* cells = &page.cells.at(row, column);
    const auto kept = static_cast<std::size_t>(std::min(last, kColumns) - column + 1);
    for (std::size_t i = 0; i < kept; ++i) cells[i] = Cell{glyphs[i], attribute};
  }
};

// Once a reader has done: the art's size and the cells drawn recorded in the page, and a
// finding for what did not fit it, naming `file_name`.
void finish_canvas(const ArtCanvas& canvas, std::string_view file_name);

// Appends a warning found at `where` in `file_name`.
void add_finding(ArtPage& page, std::string_view file_name, std::string_view where,
                 std::string text);

}  // namespace bbs
