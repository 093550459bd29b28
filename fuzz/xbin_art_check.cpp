/*
 * Puts the five identifier bytes before the fuzzer's input, lets read_art read the result and
 * compares the outcome with the header, which is decoded here straight from the bytes. The checks
 * that every art read must pass come first, then the header's fields decide whether a refusal or a
 * page was right. The first mismatch ends the run with its description, so each check may build on
 * those before it.
 */
#include "xbin_art_check.h"

#include <cstring>
#include <vector>

#include "art_page_check.h"

namespace bbs::fuzz {

std::string xbin_art_failure(std::span<const std::uint8_t> rest) {
  constexpr std::string_view kName = "fuzz.xb";
  std::vector<std::uint8_t> file = {'X', 'B', 'I', 'N', 0x1A};
  file.insert(file.end(), rest.begin(), rest.end());
  const ArtRead read = read_art(file, kName);
  if (std::string failure = art_page_failure(read, kName); !failure.empty()) return failure;
  // The checks below hold only for a file without this record in its last 128 bytes.
  if (file.size() >= 128 && std::memcmp(file.data() + file.size() - 128, "SAUCE", 5) == 0)
    return "";
  if (file.size() < 11) return read.page ? "a page from a header cut short" : "";

  const std::size_t width = file[5] | file[6] << 8, height = file[7] | file[8] << 8;
  const std::size_t font_height = file[9];
  const std::uint8_t flags = file[10];
  const bool palette = flags & 0x01, font = flags & 0x02, compressed = flags & 0x04;
  const std::size_t font_bytes = font ? font_height * ((flags & 0x10) ? 512 : 256) : 0;
  // The body follows the 11 header bytes, the palette and the font: with a palette and a 256-glyph
  // font of height 16 it begins at 11 + 48 + 4096 = 4155.
  const std::size_t body_at = 11 + (palette ? 48 : 0) + font_bytes;
  const bool sound_header =
      width > 0 && height > 0 && (!font || (font_height >= 1 && font_height <= 32));
  if (!read.page) {
    // A refused compressed body is not judged, since nothing here decodes one.
    if (!compressed && sound_header && file.size() >= body_at + width * height * 2) {
      return "a whole raw body refused: " + read.error;
    }
    return "";
  }
  const ArtPage& page = *read.page;
  if (!sound_header) return "a page from an unsound header";
  if (static_cast<std::size_t>(page.art_width) != width ||
      static_cast<std::size_t>(page.art_height) != height) {
    return "the art's size is not the header's";
  }
  if (page.palette.has_value() != palette) return "a palette the header does not say";
  if (palette) {
    for (std::size_t colour = 0; colour < 16; ++colour) {
      const std::uint8_t level = file[11 + colour * 3] & 0x3F;
      // Adding 31 before dividing by 63 rounds to the nearest: level 32 gives 8191 / 63 = 130,
      // where 8160 / 63 would be cut to 129.
      if ((*page.palette)[colour].red != static_cast<std::uint8_t>((level * 255 + 31) / 63)) {
        return "palette colour " + std::to_string(colour) + " scaled wrongly";
      }
    }
  }
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const Cell cell = page.cells.at(row, column);
      const bool inside =
          static_cast<std::size_t>(row) <= height && static_cast<std::size_t>(column) <= width;
      if (!inside) {
        if (!(cell == Cell{})) return "a cell drawn outside the header's size";
        continue;
      }
      if (compressed) continue;
      const std::size_t at =
          body_at +
          ((static_cast<std::size_t>(row) - 1) * width + static_cast<std::size_t>(column) - 1) * 2;
      if (!(cell == Cell{file[at], file[at + 1]})) return "a raw body's cell placed wrongly";
    }
  }
  if (!compressed && file.size() < body_at + width * height * 2)
    return "a page from a raw body cut short";
  return "";
}

}  // namespace bbs::fuzz
