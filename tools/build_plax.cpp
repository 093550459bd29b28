// build_plax: turns the editable text form of the picture (art/ghost_meadow.txt) into the screen
// image file the show loads (art/plax.bin).
//
//   build_plax SOURCE OUTPUT
//
// The source has three sections, each a header line followed by exactly 25 rows of exactly 80
// columns, one column per cell:
//
//   [characters]  the glyphs, as UTF-8: the characters the code page 437 text screen shows
//   [foreground]  one hex digit per cell, 0-F: the foreground colour
//   [background]  one hex digit per cell, 0-7: the background colour; 8-F is the same colour
//                 (digit minus 8) blinking
//
// So the cell's attribute byte is the background digit followed by the foreground digit.
// Outside the sections, blank lines and lines starting with '#' are ignored.
//
// The output is the 7-byte header (marker 0xFD, segment 0xB800, offset 0, length 4000, each word
// least significant byte first) and the 2000 cells, character byte then attribute byte.
// On any fault the tool names the line and column, writes nothing and exits with status 1.
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "page/video_buffer.h"
#include "render/glyphs.h"

namespace {

using bbs::kColumns;
using bbs::kRows;

struct Fault {
  int line;
  int column;  // 0 when the fault is the whole line
  std::string message;
};

// Decodes one UTF-8 character of `text` at `pos`, advancing `pos`; nullopt when malformed.
std::optional<char32_t> decode_utf8(std::string_view text, std::size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  int extra = 0;
  char32_t c = 0;
  if (lead < 0x80) {
    ++pos;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    c = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    c = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    c = lead & 0x07;
  } else {
    return std::nullopt;
  }
  if (pos + extra >= text.size()) return std::nullopt;
  for (int i = 1; i <= extra; ++i) {
    const auto next = static_cast<unsigned char>(text[pos + i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    c = (c << 6) | (next & 0x3F);
  }
  static constexpr std::array<char32_t, 4> kSmallest = {0, 0x80, 0x800, 0x10000};
  if (c < kSmallest[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  pos += extra + 1;
  return c;
}

// The character byte whose glyph is `c`. Besides the typed characters this takes the graphics of
// the control bytes (the hearts, arrows and notes of 0x01-0x1F and 0x7F), which a picture may use.
std::optional<std::uint8_t> character_for(char32_t c) {
  if (auto byte = bbs::cp437_from_code_point(c)) return byte;
  for (int byte = 0x01; byte <= 0x7F; ++byte) {
    if ((byte < 0x20 || byte == 0x7F) &&
        bbs::glyph_code_point(static_cast<std::uint8_t>(byte)) == c)
      return static_cast<std::uint8_t>(byte);
  }
  return std::nullopt;
}

std::optional<int> hex_digit(char32_t c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  return std::nullopt;
}

std::string describe(char32_t c) {
  char name[16];
  std::snprintf(name, sizeof name, "U+%04X", static_cast<unsigned>(c));
  return name;
}

enum class Section { characters, foreground, background };
constexpr std::array<std::string_view, 3> kHeaders = {"[characters]", "[foreground]",
                                                      "[background]"};

// Everything read from the source so far.
struct Picture {
  bbs::VideoBuffer page;
  std::array<bool, 3> seen{};
};

// Reads one row of a section into the page.
std::optional<Fault> read_row(Picture& picture, Section section, int row, std::string_view text,
                              int line) {
  std::size_t pos = 0;
  int column = 0;
  while (pos < text.size()) {
    const auto c = decode_utf8(text, pos);
    ++column;
    if (!c) return Fault{line, column, "not valid UTF-8"};
    if (column > kColumns) continue;  // counted for the message below
    bbs::Cell& cell = picture.page.at(row, column);
    switch (section) {
      case Section::characters: {
        const auto byte = character_for(*c);
        if (!byte) return Fault{line, column, describe(*c) + " has no code page 437 glyph"};
        cell.character = *byte;
        break;
      }
      case Section::foreground: {
        const auto digit = hex_digit(*c);
        if (!digit) return Fault{line, column, "foreground must be a hex digit 0-F"};
        cell.attribute = static_cast<std::uint8_t>((cell.attribute & 0xF0) | *digit);
        break;
      }
      case Section::background: {
        const auto digit = hex_digit(*c);
        if (!digit) return Fault{line, column, "background must be a hex digit 0-F"};
        cell.attribute = static_cast<std::uint8_t>((cell.attribute & 0x0F) | (*digit << 4));
        break;
      }
    }
  }
  if (column != kColumns) {
    return Fault{line, 0,
                 "row " + std::to_string(row) + " of " + std::string(kHeaders[int(section)]) +
                     " has " + std::to_string(column) + " columns, not " +
                     std::to_string(kColumns)};
  }
  return std::nullopt;
}

std::optional<Fault> parse(std::string_view source, Picture& picture) {
  std::vector<std::string_view> lines;
  for (std::size_t start = 0; start < source.size();) {
    std::size_t end = source.find('\n', start);
    if (end == std::string_view::npos) end = source.size();
    std::string_view line = source.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  auto header_of = [](std::string_view line) -> std::optional<Section> {
    for (int i = 0; i < 3; ++i)
      if (line == kHeaders[i]) return static_cast<Section>(i);
    return std::nullopt;
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int line_number = static_cast<int>(i) + 1;
    const std::string_view line = lines[i];
    if (line.empty() || line.front() == '#') continue;
    const auto section = header_of(line);
    if (!section) {
      return Fault{line_number, 0,
                   "expected a section header ([characters], [foreground] or [background]), a "
                   "comment or a blank line; a section has exactly " +
                       std::to_string(kRows) + " rows"};
    }
    const std::string name(kHeaders[int(*section)]);
    if (picture.seen[int(*section)]) return Fault{line_number, 0, name + " appears twice"};
    picture.seen[int(*section)] = true;
    for (int row = 1; row <= kRows; ++row) {
      const std::size_t row_index = i + row;
      if (row_index >= lines.size() || header_of(lines[row_index])) {
        return Fault{
            line_number, 0,
            name + " has " + std::to_string(row - 1) + " rows, not " + std::to_string(kRows)};
      }
      if (auto fault =
              read_row(picture, *section, row, lines[row_index], static_cast<int>(row_index) + 1))
        return fault;
    }
    i += kRows;
  }
  for (int i = 0; i < 3; ++i) {
    if (!picture.seen[i])
      return Fault{static_cast<int>(lines.size()), 0,
                   "the section " + std::string(kHeaders[i]) + " is missing"};
  }
  return std::nullopt;
}

std::string image_bytes(const bbs::VideoBuffer& page) {
  std::string out;
  auto word = [&out](unsigned value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>(value >> 8);
  };
  out += static_cast<char>(0xFD);
  word(0xB800);
  word(0);
  word(static_cast<unsigned>(bbs::kPageBytes));
  for (const bbs::Cell& cell : page.cells) {
    out += static_cast<char>(cell.character);
    out += static_cast<char>(cell.attribute);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: build_plax SOURCE OUTPUT\n";
    return 2;
  }
  const std::string source_name = argv[1];
  std::ifstream in(source_name, std::ios::binary);
  if (!in) {
    std::cerr << source_name << ": cannot be read\n";
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();

  Picture picture;
  if (auto fault = parse(text.str(), picture)) {
    std::cerr << source_name << ':' << fault->line;
    if (fault->column > 0) std::cerr << ':' << fault->column;
    std::cerr << ": " << fault->message << '\n';
    return 1;
  }

  const std::string bytes = image_bytes(picture.page);
  std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) {
    std::cerr << argv[2] << ": cannot be written\n";
    return 1;
  }
  return 0;
}
