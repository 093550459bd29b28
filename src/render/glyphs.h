// Code page 437 glyphs: each of the 256 character bytes as the Unicode character the text screen
// shows for it, and the way back for typed characters.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "render/terminal_profile.h"

namespace bbs {

// The glyph of a character byte, as UTF-8. 0x00 and 0xFF are shown as a blank, and the control
// bytes 0x01-0x1F and 0x7F as their text-screen graphics, so no byte ever reaches the terminal
// as a control character.
std::string_view glyph_utf8(std::uint8_t character);

// The byte a terminal that takes code page 437 is sent for a character byte: the byte itself
// for 0x20-0x7E and 0x80-0xFE, a space for 0x00 and 0xFF. The control bytes 0x01-0x1F and 0x7F
// cannot go as they are (BEL, BS, HT, LF, CR and ESC act, and what the others do differs from
// terminal to terminal): each is sent as a printable glyph that looks like its graphic (an arrow
// as < > ^ v, a bullet as 0xF9, the inverse bullets as a full block), or a space where code page
// 437 has none like it (the faces, suits, notes, the male and female signs, the pilcrow and
// section signs, the house).
std::uint8_t cp437_byte_sent(std::uint8_t character);

// How a character byte goes to a terminal in a character set: its bytes, whether they are DEC
// Special Graphics (G0 shifted by ESC ( 0 before them, back to ASCII by ESC ( B after), and
// whether they are written in reverse video.
struct GlyphSent {
  std::string_view bytes;
  bool line_drawing = false;
  bool reverse = false;
};

// In UTF-8 its glyph; in code page 437 the one byte of `cp437_byte_sent`; in the DEC set (7-bit)
// the byte itself for ASCII, the control bytes as their code page 437 stand-ins, and the glyphs
// 0x80-0xFE as the closest of ASCII, DEC Special Graphics and a reverse-video space: line
// drawing as its single-line form (double lines have none), the shades and the half blocks as
// the checkerboard (the dark shade reversed), the full block as a reverse-video space, the
// small square as the diamond, degree, plus-minus, the two inequalities, pi, the pound sign and
// the middle dots as their own DEC characters, letters without their accents, other signs as an
// ASCII look-alike.
GlyphSent glyph_sent(std::uint8_t character, CharacterSet characters);

// The set and video a glyph's bytes go in, as bits of GlyphCode::video.
inline constexpr std::uint8_t kLineDrawingVideo = 1;
inline constexpr std::uint8_t kReverseVideo = 2;
constexpr std::uint8_t video_of(bool line_drawing, bool reverse) {
  return static_cast<std::uint8_t>((line_drawing ? kLineDrawingVideo : 0) |
                                   (reverse ? kReverseVideo : 0));
}

// The same as a flat table holds it: the bytes (at most three; the fourth is 0, so four can be
// copied at once), how many there are, and the set and video in one byte, so the renderer asks
// whether a glyph goes in the terminal's pen with one comparison. Eight bytes, so that a glyph is
// found by a shift.
struct alignas(8) GlyphCode {
  char bytes[4] = {};
  std::uint8_t size = 0;
  std::uint8_t video = 0;
  constexpr std::string_view view() const { return std::string_view(bytes, size); }
  constexpr bool line_drawing() const { return (video & kLineDrawingVideo) != 0; }
  constexpr bool reverse() const { return (video & kReverseVideo) != 0; }
};

// The 256 glyphs of a character set, indexed by the character byte.
const std::array<GlyphCode, 256>& glyph_codes(CharacterSet characters);

// The Unicode code point the screen shows for a character byte (0x00 and 0xFF give U+0020).
char32_t glyph_code_point(std::uint8_t character);

// A Unicode code point as UTF-8.
std::string encode_utf8(char32_t code_point);

// The character byte a typed Unicode character stands for: printable ASCII, 0x80-0xFE and
// U+00A0 (0xFF). The graphics of the control bytes are not mapped back: typing one of them
// must not act as a control key.
std::optional<std::uint8_t> cp437_from_code_point(char32_t code_point);

}  // namespace bbs
