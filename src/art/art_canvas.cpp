/*
 * Settles a page after a reader has placed its cells: records the art's size, counts what was
 * drawn and reports what was cut. finish_canvas words its reports through add_finding, which a
 * reader can also call itself.
 */
#include "art/art_canvas.h"

#include <string>

namespace bbs {

void finish_canvas(const ArtCanvas& canvas, std::string_view file_name) {
  ArtPage& page = canvas.page;
  page.art_width = std::max(page.art_width, canvas.widest);
  page.art_height = std::max(page.art_height, canvas.tallest);
  // A cell the art set to the same value as a default Cell counts as not drawn, since nothing here
  // tells the two apart.
  page.cells_drawn =
      static_cast<int>(std::count_if(page.cells.cells.begin(), page.cells.cells.end(),
                                     [](const Cell& cell) { return !(cell == Cell{}); }));
  if (page.art_width > kColumns) {
    add_finding(page, file_name, "width",
                std::to_string(page.art_width) + " columns wide: columns 81 to " +
                    std::to_string(page.art_width) + " are cut");
  }
  if (page.art_height > kRows) {
    add_finding(page, file_name, "height",
                std::to_string(page.art_height) +
                    " rows tall: the first 25 are shown, rows 26 to " +
                    std::to_string(page.art_height) + " are cut");
  }
}

void add_finding(ArtPage& page, std::string_view file_name, std::string_view where,
                 std::string text) {
  std::string place(file_name);
  if (!where.empty()) place += std::string(", ") + std::string(where);
  // The flags left out keep their defaults: a warning that does not block play.
  page.findings.push_back(ArtFinding{std::move(place), std::move(text)});
}

}  // namespace bbs
