// The terminal's pen: the SGR colours and blink that glyphs are written in, and the shortest SGR
// sequence that changes it to a page attribute.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "page/rgb.h"
#include "render/room_writer.h"
#include "render/terminal_profile.h"

namespace bbs {

// What the terminal's pen is known to be.
struct Pen {
  bool known = false;  // false: whatever was set before us, so a change starts with SGR 0
  bool reset = false;  // known to be the terminal's defaults (just after SGR 0): no page attribute
  std::uint8_t attribute = 0;  // the page attribute the pen holds, when known and not reset
  bool reverse = false;        // in reverse video (a DEC terminal's blocks), when known
  friend bool operator==(const Pen&, const Pen&) = default;
};

inline bool pen_holds(const Pen& pen, std::uint8_t attribute, bool reverse = false) {
  return pen.known && !pen.reset && pen.attribute == attribute && pen.reverse == reverse;
}

// Whether a terminal of `profile` is sent a bright foreground as bold: a family without colour
// modes, or the 16 colours of a profile that asks for it.
bool sends_bright_as_bold(const TerminalProfile& profile);

// Appends the shortest SGR sequence that makes the pen of a terminal of `profile` write in
// `attribute`, in reverse video when `reverse` (nothing when it already does): only the parts
// that differ, in the profile's colour mode, blink as 5 / 25, reverse as 7 / 27. Sent bright as
// bold (`sends_bright_as_bold`), the 16 colours go as 30-37 and 40-47, a bright foreground as
// bold (1), blink as 5, reverse as 7, and a reset in front wherever bold, blink or reverse goes
// off.
void append_pen_change(std::string& out, const Pen& from, std::uint8_t attribute,
                       const TerminalProfile& profile, bool reverse = false);

// How a terminal's pen is given colours, worked out from its profile once for many changes: in
// the profile's colour mode, or with a bright foreground as bold (`sends_bright_as_bold`).
// With `bright_backgrounds` (never with bright as bold), attribute bit 7 is a bright background,
// sent as one of the 16 backgrounds in the colour mode, and nothing blinks. With a `palette`
// (true colour only) the 16 colours are its own.
struct PenColours {
  ColourMode mode = ColourMode::ansi16;
  bool bright_as_bold = false;
  bool bright_backgrounds = false;
  const std::array<Rgb, 16>* palette = nullptr;
};
PenColours pen_colours(const TerminalProfile& profile, bool bright_backgrounds = false,
                       const std::array<Rgb, 16>* palette = nullptr);

// The room a pen change is written in: the longest, a reset with blink, reverse video and two
// true colours, takes 42 bytes, and the colours' parameters are copied 16 bytes at a time.
inline constexpr std::size_t kPenChangeRoom = 48;

// The change of append_pen_change written at `to`, which has kPenChangeRoom bytes of room (the
// bytes after the change may be overwritten); returns where the change ends.
RoomWriter put_pen_change(RoomWriter to, const Pen& from, std::uint8_t attribute,
                          PenColours colours, bool reverse = false);

}  // namespace bbs
