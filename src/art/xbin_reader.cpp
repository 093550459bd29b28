/*
 * Reads an XBin image into a page by walking its sections in file order, with `at` marking where
 * the next one starts. Each section's size is checked against the bytes left before it is read,
 * and `at` moves on only after that check. The body's cells, raw or compressed, go through a
 * CellStream that turns their running number into a row and column. An empty string means success;
 * after an error the page may already hold the palette, the font note or some of the cells.
 */
#include "art/xbin_reader.h"

#include <cstring>

#include "art/art_canvas.h"

namespace bbs {
namespace {

constexpr std::string_view kXbinId("XBIN\x1A", 5);
constexpr std::size_t kWidthAt = 5, kHeightAt = 7, kFontHeightAt = 9, kFlagsAt = 10;
constexpr std::uint8_t kHasPalette = 0x01, kHasFont = 0x02, kCompressed = 0x04, kNonBlink = 0x08,
                       kFiveTwelveCharacters = 0x10;
constexpr std::size_t kPaletteBytes = 48;
constexpr int kTallestFont = 32;

// The 6-bit VGA level as the nearest 8-bit one, 63 as 255.
std::uint8_t eight_bits(std::uint8_t level) {
  // Adding 31, about half the divisor, rounds to nearest: level 32 gives 8191 / 63 = 130, where
  // plain division would give 129. The mask drops the top two bits, so the result fits a byte.
  return static_cast<std::uint8_t>(((level & 0x3F) * 255 + 31) / 63);
}

std::string too_short(std::string_view file_name, std::string_view field, std::size_t needed,
                      std::size_t held) {
  return std::string(file_name) + ": XBin " + std::string(field) + " needs " +
         std::to_string(needed) + " bytes where the file holds " + std::to_string(held);
}

// The body's cells, one at a time in reading order, placed on the canvas by the image's width.
struct CellStream {
  ArtCanvas& canvas;
  std::size_t width;
  std::size_t total;
  std::size_t next = 0;
  std::size_t shown;  // cells past this lie below the page and are only counted

  // Rows and columns count from 1: at width 80, cell 85 goes to row 2, column 6. The width must
  // not be 0, which read_xbin checks beforehand. Only rows are limited here, so columns of a wide
  // image go to the canvas whatever their number.
  void put(std::uint8_t character, std::uint8_t attribute) {
    if (next < shown) {
      canvas.put(static_cast<int>(next / width) + 1, static_cast<int>(next % width) + 1,
                 Cell{character, attribute});
    }
    // Counts cells that are not drawn too, since read_compressed uses the count to know when the
    // image is complete.
    ++next;
  }
};

// Decodes runs: a byte whose top two bits say which of character and attribute repeat and whose
// low six bits are the run's length less one, followed by the bytes that do not repeat.
bool read_compressed(std::span<const std::uint8_t> body, CellStream& cells) {
  std::size_t at = 0;
  while (cells.next < cells.total) {
    // On failure `cells.next` stays at the number of cells decoded so far, which read_xbin puts in
    // its message.
    if (at >= body.size()) return false;
    const std::uint8_t run = body[at++];
    const int kind = run >> 6;
    // A last run that is longer than the image is cut to the cells left, and the bytes it needs
    // are worked out from the cut length.
    const std::size_t length = std::min<std::size_t>((run & 0x3F) + 1, cells.total - cells.next);
    // Kind 0 repeats nothing, 1 repeats the character, 2 the attribute and 3 both. Run byte 0x45
    // is kind 1 with length 6, so it takes 7 bytes: one character and six attributes.
    const std::size_t bytes_needed = kind == 0 ? length * 2 : kind == 3 ? 2 : length + 1;
    if (body.size() - at < bytes_needed) return false;
    // A run that starts on the page and crosses its bottom takes the loop below instead, where put
    // drops the cells past `shown`.
    if (cells.next >= cells.shown) {  // below the page: counted in one step
      cells.next += length;
      at += bytes_needed;
      continue;
    }
    for (std::size_t i = 0; i < length; ++i) {
      switch (kind) {
        case 0:
          cells.put(body[at + 2 * i], body[at + 2 * i + 1]);
          break;
        case 1:
          cells.put(body[at], body[at + 1 + i]);
          break;
        case 2:
          cells.put(body[at + 1 + i], body[at]);
          break;
        default:
          cells.put(body[at], body[at + 1]);
          break;
      }
    }
    at += bytes_needed;
  }
  return true;
}

}  // namespace

// read_xbin does not look at the identifier itself, so this test belongs before it.
bool has_xbin_header(std::span<const std::uint8_t> file) {
  return file.size() >= kXbinId.size() &&
         std::memcmp(file.data(), kXbinId.data(), kXbinId.size()) == 0;
}

std::string read_xbin(std::span<const std::uint8_t> art, std::string_view file_name,
                      ArtPage& page) {
  if (art.size() < kXbinHeaderBytes) {
    return too_short(file_name, "header", kXbinHeaderBytes, art.size());
  }
  const std::size_t width = art[kWidthAt] | art[kWidthAt + 1] << 8;
  const std::size_t height = art[kHeightAt] | art[kHeightAt + 1] << 8;
  const int font_height = art[kFontHeightAt];
  const std::uint8_t flags = art[kFlagsAt];
  if (width == 0) return std::string(file_name) + ": XBin width is 0";
  if (height == 0) return std::string(file_name) + ": XBin height is 0";

  std::size_t at = kXbinHeaderBytes;
  if (flags & kHasPalette) {
    if (art.size() - at < kPaletteBytes) {
      return too_short(file_name, "palette", kPaletteBytes, art.size() - at);
    }
    std::array<Rgb, 16> palette{};
    for (std::size_t colour = 0; colour < palette.size(); ++colour) {
      const std::uint8_t* level = &art[at + colour * 3];
      palette[colour] = Rgb{eight_bits(level[0]), eight_bits(level[1]), eight_bits(level[2])};
    }
    page.palette = palette;
    at += kPaletteBytes;
  }
  const std::size_t characters = (flags & kFiveTwelveCharacters) ? 512 : 256;
  if (flags & kHasFont) {
    // The height matters only when a font is present; without one, any value is accepted.
    if (font_height < 1 || font_height > kTallestFont) {
      return std::string(file_name) + ": XBin font height is " + std::to_string(font_height) +
             ", not 1 to 32";
    }
    const std::size_t font_bytes = characters * static_cast<std::size_t>(font_height);
    if (art.size() - at < font_bytes)
      return too_short(file_name, "font", font_bytes, art.size() - at);
    // The font's bytes are stepped over, because the body starts after them. At one byte per
    // 8-pixel row, 256 characters of height 16 take 4096 bytes.
    at += font_bytes;
    page.font = "its own font of " + std::to_string(characters) + " characters, 8 x " +
                std::to_string(font_height);
    add_finding(page, file_name, "font",
                "the file's own font (" + std::to_string(characters) + " characters, 8 x " +
                    std::to_string(font_height) + ") is not sent: callers see their terminal's");
  } else if (flags & kFiveTwelveCharacters) {
    add_finding(page, file_name, "flags",
                "512 characters are asked for with no font: attribute bit 3 picks the font");
  }
  page.bright_backgrounds = (flags & kNonBlink) != 0;

  ArtCanvas canvas{page};
  // The 0 is the stream's starting cell. An 80 x 50 image has 4000 cells in total, of which the
  // first 2000 are shown.
  CellStream cells{canvas, width, width * height, 0, std::min<std::size_t>(height, kRows) * width};
  const std::span<const std::uint8_t> body = art.subspan(at);
  if (flags & kCompressed) {
    if (!read_compressed(body, cells)) {
      return std::string(file_name) + ": XBin compressed body ends after " +
             std::to_string(cells.next) + " of the " + std::to_string(cells.total) +
             " cells its width and height call for";
    }
  } else {
    // Halving the body's size avoids overflow from doubling the total, and an odd byte at the end
    // does not count as a cell.
    if (body.size() / 2 < cells.total) {
      return too_short(file_name, "body (width x height x 2)", cells.total * 2, body.size());
    }
    // Raw cells have fixed positions, so the loop can stop at the page's bottom; the check above
    // has already covered the rest.
    for (std::size_t cell = 0; cell < cells.shown; ++cell) {
      cells.put(body[cell * 2], body[cell * 2 + 1]);
    }
  }
  // The image's full size goes to finish_canvas, even when it is larger than the page.
  canvas.widest = static_cast<int>(width);
  canvas.tallest = static_cast<int>(height);
  finish_canvas(canvas, file_name);
  return {};
}

}  // namespace bbs
