#include "art/ans_export.h"

#include <array>
#include <cstdint>

namespace bbs {
namespace {

// Text-mode colour (blue 1, green 2, red 4) as its SGR digit (red 1, green 2, blue 4).
constexpr std::array<char, 8> kSgrDigit = {'0', '4', '2', '6', '1', '5', '3', '7'};

// The SGR that takes the pen from `from` to `to`: the colours alone while bold and blink stay,
// otherwise from a reset.
void change_pen(std::string& out, std::uint8_t from, std::uint8_t to) {
  const std::uint8_t kept = 0x88;  // bright foreground and blink
  out += "\x1b[";
  if ((from & kept) != (to & kept)) {
    out += '0';
    if (to & 0x08) out += ";1";
    if (to & 0x80) out += ";5";
    out += ";3";
    out += kSgrDigit[to & 0x07];
    out += ";4";
    out += kSgrDigit[(to >> 4) & 0x07];
  } else {
    const bool foreground = (from & 0x07) != (to & 0x07);
    if (foreground) {
      out += '3';
      out += kSgrDigit[to & 0x07];
    }
    if (((from >> 4) & 0x07) != ((to >> 4) & 0x07)) {
      if (foreground) out += ';';
      out += '4';
      out += kSgrDigit[(to >> 4) & 0x07];
    }
  }
  out += 'm';
}

// A SAUCE text field: `text` cut to `size` bytes, controls as spaces, padded with `pad`.
void field(std::string& out, std::string_view text, std::size_t size, char pad = ' ') {
  text = text.substr(0, size);
  for (char c : text) out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
  out.append(size - text.size(), pad);
}

void word(std::string& out, unsigned value, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

std::uint8_t exported_character(std::uint8_t character) {
  switch (character) {
    case 0x00:
    case 0x07:
    case 0x08:
    case 0x09:
    case 0x0A:
    case 0x0D:
    case 0x1A:
    case 0x1B:
      return ' ';
    default:
      return character;
  }
}

std::string export_ans(const ArtPage& page, std::string_view title) {
  // The colours set before the erase, so that the blanks it leaves are grey on black too.
  std::string out = "\x1b[0;37;40m\x1b[2J";
  std::uint8_t pen = 0x07;
  int last_row = kRows;
  auto row_is_blank = [&](int row) {
    for (int column = 1; column <= kColumns; ++column) {
      if (!(page.cells.at(row, column) == Cell{})) return false;
    }
    return true;
  };
  while (last_row > 0 && row_is_blank(last_row)) --last_row;
  for (int row = 1; row <= last_row; ++row) {
    int last = kColumns;
    while (last > 0 && page.cells.at(row, last) == Cell{}) --last;
    for (int column = 1; column <= last; ++column) {
      const Cell cell = page.cells.at(row, column);
      if (cell.attribute != pen) {
        change_pen(out, pen, cell.attribute);
        pen = cell.attribute;
      }
      out += static_cast<char>(exported_character(cell.character));
    }
    // A glyph in column 80 has moved the cursor to the next row already.
    if (last < kColumns && row < last_row) out += "\r\n";
  }
  out += "\x1b[0m";
  const std::size_t art_bytes = out.size();

  const SauceRecord none;
  const SauceRecord& own = page.sauce ? *page.sauce : none;
  out += '\x1a';
  out += "SAUCE00";
  field(out, title, 35);
  field(out, own.author, 20);
  field(out, own.group, 20);
  field(out, own.date, 8);
  word(out, static_cast<unsigned>(art_bytes), 4);
  out += '\x01';  // character art
  out += '\x01';  // ANSI
  word(out, kColumns, 2);
  word(out, kRows, 2);
  word(out, 0, 4);  // TInfo3, TInfo4
  out += '\0';      // no comments
  const unsigned flags = (page.bright_backgrounds ? 0x01u : 0u) |
                         static_cast<unsigned>(own.letter_spacing & 0x03) << 1 |
                         static_cast<unsigned>(own.aspect_ratio & 0x03) << 3;
  out += static_cast<char>(flags);
  field(out, own.font, 22, '\0');
  return out;
}

}  // namespace bbs
