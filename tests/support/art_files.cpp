/*
 * Builds art files in memory as byte strings: bare cells, an XBIN file with optional palette, font
 * and compression, and a SAUCE record to put after the art. The page that goes in can be the
 * shipped one, read from the source tree. An XBIN body is either the bare cells or each row passed
 * through the run compressor. The results are owned strings, which can be viewed as unsigned bytes
 * for a reader.
 */
#include "support/art_files.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace bbs::testing {
namespace {

// Low byte first: 80 in two bytes comes out as 0x50 0x00. At most four bytes may be asked for,
// since a shift by the full width of unsigned is undefined.
void word(std::string& out, unsigned value, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void padded(std::string& out, const std::string& text, std::size_t size, char pad = ' ') {
  out += text.substr(0, size);
  // The min keeps the unsigned subtraction from wrapping when the text is longer than the field
  // and has been cut.
  out.append(size - std::min(size, text.size()), pad);
}

// One row's cells in runs: both bytes repeated, the character repeated, the attribute repeated,
// or neither, each at most 64 cells long.
void compress_row(std::string& out, const Cell* cells, std::size_t count) {
  std::size_t at = 0;
  auto run_of = [&](auto same) {
    std::size_t length = 1;
    while (at + length < count && length < 64 && same(cells[at], cells[at + length])) ++length;
    return length;
  };
  while (at < count) {
    const std::size_t both = run_of([](Cell a, Cell b) { return a == b; });
    const std::size_t character = run_of([](Cell a, Cell b) { return a.character == b.character; });
    const std::size_t attribute = run_of([](Cell a, Cell b) { return a.attribute == b.attribute; });
    // The top two bits of the first byte name the kind of run and the low six hold length minus
    // one, hence the limit of 64. Five equal cells become 0xC4, character, attribute: three bytes
    // for ten.
    if (both >= 2) {
      out += static_cast<char>(0xC0 | (both - 1));
      out += static_cast<char>(cells[at].character);
      out += static_cast<char>(cells[at].attribute);
      at += both;
    } else if (character >= 3 && character >= attribute) {
      out += static_cast<char>(0x40 | (character - 1));
      out += static_cast<char>(cells[at].character);
      for (std::size_t i = 0; i < character; ++i) out += static_cast<char>(cells[at + i].attribute);
      at += character;
    } else if (attribute >= 3) {
      out += static_cast<char>(0x80 | (attribute - 1));
      out += static_cast<char>(cells[at].attribute);
      for (std::size_t i = 0; i < attribute; ++i) out += static_cast<char>(cells[at + i].character);
      at += attribute;
    } else {
      // Cells that repeat nothing, up to where a run of both bytes starts.
      std::size_t length = 1;
      // Only a pair of equal cells ends this run, so a shorter repeat of character or attribute
      // alone is taken in with it.
      while (at + length < count && length < 64 &&
             !(at + length + 1 < count && cells[at + length] == cells[at + length + 1])) {
        ++length;
      }
      out += static_cast<char>(length - 1);
      for (std::size_t i = 0; i < length; ++i) {
        out += static_cast<char>(cells[at + i].character);
        out += static_cast<char>(cells[at + i].attribute);
      }
      at += length;
    }
  }
}

}  // namespace

// Skips the seven bytes before the cells. A file that cannot be opened reads as empty and so
// throws as well.
VideoBuffer shipped_page() {
  std::ifstream file(std::string(BBS_AD_SOURCE_DIR) + "/art/plax.bin", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(file)), {});
  if (bytes.size() < 7 + kPageBytes) throw std::runtime_error("art/plax.bin is short");
  VideoBuffer page;
  std::memcpy(page.cells.data(), bytes.data() + 7, kPageBytes);
  return page;
}

std::string bin_bytes(const VideoBuffer& page) {
  std::string out;
  for (const Cell& cell : page.cells) {
    out += static_cast<char>(cell.character);
    out += static_cast<char>(cell.attribute);
  }
  return out;
}

std::string xbin_bytes(const VideoBuffer& page, const XbinOptions& options) {
  std::string out("XBIN\x1A", 5);
  word(out, kColumns, 2);
  word(out, kRows, 2);
  // Height 0 means no font: the header still says 16, but the font flag and the glyph bytes are
  // left out.
  out += static_cast<char>(options.font_height == 0 ? 16 : options.font_height);
  out += static_cast<char>((options.palette ? 0x01 : 0) | (options.font_height > 0 ? 0x02 : 0) |
                           (options.compressed ? 0x04 : 0) | (options.non_blink ? 0x08 : 0));
  if (options.palette) {
    for (int colour = 0; colour < 16; ++colour) {
      const int low = colour & 8 ? 21 : 0, high = colour & 8 ? 63 : 42;
      int red = colour & 4 ? high : low, green = colour & 2 ? high : low,
          blue = colour & 1 ? high : low;
      // Colour 1 departs from the pattern, which would give 0, 0, 42, so a page drawn with this
      // palette differs from one drawn with the regular colours.
      if (colour == 1) red = 63, green = 0, blue = 63;
      out += static_cast<char>(red);
      out += static_cast<char>(green);
      out += static_cast<char>(blue);
    }
  }
  for (int i = 0; i < 256 * options.font_height; ++i) out += static_cast<char>(i * 7);
  if (!options.compressed) return out + bin_bytes(page);
  // Rows are compressed one at a time, so no run crosses a row's end.
  for (int row = 1; row <= kRows; ++row) compress_row(out, &page.at(row, 1), kColumns);
  return out;
}

std::string sauce_bytes(const SauceFields& fields) {
  std::string out = "\x1A";
  if (!fields.comment_lines.empty()) {
    out += "COMNT";
    for (const std::string& line : fields.comment_lines) padded(out, line, 64);
  }
  out += "SAUCE00";
  padded(out, fields.title, 35);
  padded(out, fields.author, 20);
  padded(out, fields.group, 20);
  padded(out, fields.date, 8);
  word(out, fields.file_size, 4);
  out += static_cast<char>(fields.data_type);
  out += static_cast<char>(fields.file_type);
  word(out, static_cast<unsigned>(fields.width), 2);
  word(out, static_cast<unsigned>(fields.lines), 2);
  word(out, 0, 4);
  // Taken from its own field, not from the number of comment lines written, so the two can
  // disagree.
  out += static_cast<char>(fields.comment_count);
  out += static_cast<char>(fields.flags);
  padded(out, fields.font, 22, '\0');
  return out;
}

// The span owns nothing: the string must outlive it and stay unchanged.
std::span<const std::uint8_t> as_bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace bbs::testing
