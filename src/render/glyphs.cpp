#include "render/glyphs.h"

#include <array>
#include <string>

namespace bbs {
namespace {

// The text-screen graphics of 0x00-0x1F (0x00 shown as a blank).
constexpr std::array<char32_t, 32> kLowGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  //
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  //
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  //
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// 0x80-0xFF (0xFF, the no-break space, shown as a blank).
constexpr std::array<char32_t, 128> kHighGlyphs = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  //
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  //
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  //
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  //
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  //
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  //
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  //
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  //
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  //
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  //
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  //
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  //
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  //
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  //
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  //
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x0020,
};

// What the control bytes 0x00-0x1F are sent as in code page 437: a printable look-alike, or a
// space.
constexpr std::array<std::uint8_t, 32> kLowStandIns = {
    ' ',  ' ', ' ',  ' ', ' ',  ' ', ' ',  0xF9,  // 07 bullet
    0xDB, 'o', 0xDB, ' ', ' ',  ' ', ' ',  '*',   // 08 09 0A inverse bullet, circle; 0F sun
    '>',  '<', '|',  '!', ' ',  ' ', 0xDC, '|',   // 10 11 triangles, 12 13, 16 bar, 17
    '^',  'v', '>',  '<', 0xC0, '-', '^',  'v',   // arrows, 1C right angle, 1D, 1E 1F triangles
};

// What a DEC terminal is sent for the code page 437 glyphs 0x80-0xFF, in ASCII or (after an
// upper-case G) in DEC Special Graphics: line drawing as its single-line form, shades as the
// checkerboard, the full block as a reverse-video space (R), letters without their accents,
// other signs as an ASCII look-alike. Two characters a glyph: the set (space: ASCII, G:
// graphics, R: ASCII in reverse video, H: graphics in reverse video), then the byte.
constexpr std::string_view kDecForms =
    // 80-8F: C u e a a a a c e e e i i i A A
    " C u e a a a a c e e e i i i A A"
    // 90-9F: E ae AE o o o u u y O U cent pound yen peseta florin
    " E a A o o o u u y O U cG} Y P f"
    // A0-AF: a i o u n N a o ? - - 1/2 1/4 ! << >>
    " a i o u n N a o ? - - / / ! < >"
    // B0-BF: shades, then line drawing
    "GaGaHaGxGuGuGuGkGkGuGxGkGjGjGjGk"
    // C0-CF
    "GmGvGwGtGqGnGtGtGmGlGvGwGtGqGnGv"
    // D0-DF: line drawing, full block, half blocks as the checkerboard
    "GvGwGwGmGmGlGlGnGnGjGlR GaGaGaGa"
    // E0-EF: Greek letters and signs
    " a B GG{ S s u t O O O d 8 o e n"
    // F0-FF: = +- >= <= ( ) / ~ degree bullets v n 2 square (a diamond), blank
    " =GgGzGy ( ) / ~GfG~G~ v n 2G`  ";

constexpr char32_t code_point_of(std::uint8_t character) {
  if (character < 0x20) return kLowGlyphs[character];
  if (character == 0x7F) return 0x2302;
  if (character < 0x80) return character;
  return kHighGlyphs[character - 0x80];
}

constexpr std::uint8_t cp437_byte_of(std::uint8_t character) {
  if (character < 0x20) return kLowStandIns[character];
  if (character == 0x7F || character == 0xFF) return ' ';
  return character;
}

// The UTF-8 of a code point below U+10000, the most any glyph needs.
constexpr GlyphCode utf8_code(char32_t c) {
  GlyphCode code{};
  if (c < 0x80) {
    code.bytes[0] = static_cast<char>(c);
    code.size = 1;
  } else if (c < 0x800) {
    code.bytes[0] = static_cast<char>(0xC0 | (c >> 6));
    code.bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
    code.size = 2;
  } else {
    code.bytes[0] = static_cast<char>(0xE0 | (c >> 12));
    code.bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    code.bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
    code.size = 3;
  }
  return code;
}

constexpr GlyphCode dec_code(std::uint8_t character) {
  // The control bytes go as their code page 437 stand-ins, then as those do.
  const std::uint8_t sent = cp437_byte_of(character);
  GlyphCode code{.size = 1};
  code.bytes[0] = static_cast<char>(sent);
  if (sent >= 0x80) {
    const char set = kDecForms[(sent - 0x80) * 2];
    code.bytes[0] = kDecForms[(sent - 0x80) * 2 + 1];
    code.video = video_of(set == 'G' || set == 'H', set == 'R' || set == 'H');
  }
  return code;
}

// Every glyph of every character set, built when the program is compiled: one row a set, in the
// order of CharacterSet.
constexpr std::array<std::array<GlyphCode, 256>, 3> kGlyphCodes = [] {
  std::array<std::array<GlyphCode, 256>, 3> codes{};
  for (int i = 0; i < 256; ++i) {
    const auto character = static_cast<std::uint8_t>(i);
    if (code_point_of(character) >= 0x10000) throw "a glyph needs more than three bytes";
    codes[static_cast<int>(CharacterSet::utf8)][i] = utf8_code(code_point_of(character));
    GlyphCode cp437{.size = 1};
    cp437.bytes[0] = static_cast<char>(cp437_byte_of(character));
    codes[static_cast<int>(CharacterSet::cp437)][i] = cp437;
    codes[static_cast<int>(CharacterSet::dec_graphics)][i] = dec_code(character);
  }
  return codes;
}();

}  // namespace

std::string encode_utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

char32_t glyph_code_point(std::uint8_t character) {
  return code_point_of(character);
}

const std::array<GlyphCode, 256>& glyph_codes(CharacterSet characters) {
  return kGlyphCodes[static_cast<int>(characters)];
}

std::string_view glyph_utf8(std::uint8_t character) {
  return glyph_codes(CharacterSet::utf8)[character].view();
}

std::uint8_t cp437_byte_sent(std::uint8_t character) {
  return cp437_byte_of(character);
}

GlyphSent glyph_sent(std::uint8_t character, CharacterSet characters) {
  const GlyphCode& code = glyph_codes(characters)[character];
  return GlyphSent{
      .bytes = code.view(), .line_drawing = code.line_drawing(), .reverse = code.reverse()};
}

std::optional<std::uint8_t> cp437_from_code_point(char32_t code_point) {
  if (code_point >= 0x20 && code_point < 0x7F) return static_cast<std::uint8_t>(code_point);
  if (code_point == 0x00A0) return 0xFF;
  for (int i = 0; i < 127; ++i) {
    if (kHighGlyphs[i] == code_point) return static_cast<std::uint8_t>(0x80 + i);
  }
  return std::nullopt;
}

}  // namespace bbs
