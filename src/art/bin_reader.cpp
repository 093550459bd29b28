/*
 * Lays out headerless character and attribute pairs in rows of a given width. read_bin refuses a
 * file shorter than one row, places the first 25 rows, then sets the full size on the canvas
 * itself; finish_canvas must come after that, as it reports the cut from this size.
 */
#include "art/bin_reader.h"

#include "art/art_canvas.h"

namespace bbs {

std::string read_bin(std::span<const std::uint8_t> art, int width, std::string_view file_name,
                     ArtPage& page) {
  const std::size_t row_bytes = static_cast<std::size_t>(width) * 2;
  // Also keeps a width of 0 from reaching the divisions below.
  if (width <= 0 || art.size() < row_bytes) {
    return std::string(file_name) + ": a .BIN row of " + std::to_string(width) + " cells (" +
           std::to_string(row_bytes) + " bytes) does not fit the " + std::to_string(art.size()) +
           " bytes of the file";
  }
  ArtCanvas canvas{page};
  const std::size_t cells = art.size() / 2;
  // Columns past 80 are still visited and dropped by put: a width of 160 visits up to 4000 cells
  // and keeps 2000.
  const std::size_t shown =
      std::min(cells, static_cast<std::size_t>(kRows) * static_cast<std::size_t>(width));
  for (std::size_t index = 0; index < shown; ++index) {
    const int row = static_cast<int>(index / static_cast<std::size_t>(width)) + 1;
    const int column = static_cast<int>(index % static_cast<std::size_t>(width)) + 1;
    canvas.put(row, column, Cell{art[index * 2], art[index * 2 + 1]});
  }
  // Rows past the page are counted, not placed.
  canvas.widest = width;
  // Rounds up so that a part row counts: 2050 cells at width 80 give (2050 + 79) / 80 = 26 rows.
  canvas.tallest = static_cast<int>((cells + static_cast<std::size_t>(width) - 1) /
                                    static_cast<std::size_t>(width));
  // Halving the size dropped an odd last byte from `cells`, so the byte count is tested as well.
  if (cells % static_cast<std::size_t>(width) != 0 || art.size() % 2 != 0) {
    add_finding(page, file_name, "the last row",
                "the file ends inside row " + std::to_string(canvas.tallest) + " (" +
                    std::to_string(art.size()) + " bytes are not whole rows of " +
                    std::to_string(width) + " cells)");
  }
  finish_canvas(canvas, file_name);
  return {};
}

}  // namespace bbs
