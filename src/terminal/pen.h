// The terminal's pen: the SGR colours and blink that glyphs are written in, and the shortest SGR
// sequence that changes it to a page attribute.
#pragma once

#include <cstdint>
#include <string>

namespace bbs {

// How colours are sent: the text-mode palette exactly, the nearest of the 256-colour palette, or
// the 16 ANSI colours.
enum class ColourMode { ansi16, palette256, truecolor };

// What the terminal's pen is known to be.
struct Pen {
  bool known = false;  // false: whatever was set before us, so a change starts with SGR 0
  bool reset = false;  // known to be the terminal's defaults (just after SGR 0): no page attribute
  std::uint8_t attribute = 0;  // the page attribute the pen holds, when known and not reset
  friend bool operator==(const Pen&, const Pen&) = default;
};

inline bool pen_holds(const Pen& pen, std::uint8_t attribute) {
  return pen.known && !pen.reset && pen.attribute == attribute;
}

// Appends the shortest SGR sequence that makes the pen write in `attribute` (nothing when it
// already does): only the parts that differ, blink as 5 / 25.
void append_pen_change(std::string& out, const Pen& from, std::uint8_t attribute, ColourMode mode);

}  // namespace bbs
