// The terminal's pen: the SGR colours and blink that glyphs are written in, and the shortest SGR
// sequence that changes it to a page attribute.
#pragma once

#include <cstdint>
#include <string>

#include "terminal/terminal_profile.h"

namespace bbs {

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

// Appends the shortest SGR sequence that makes the pen of a terminal of `profile` write in
// `attribute` (nothing when it already does): only the parts that differ, in the profile's
// colour mode, blink as 5 / 25. A family without colour modes (its row of capabilities) always
// gets the 16 colours as 30-37 and 40-47, a bright foreground as bold (1), blink as 5, and a
// reset in front wherever bold or blink goes off.
void append_pen_change(std::string& out, const Pen& from, std::uint8_t attribute,
                       const TerminalProfile& profile);

}  // namespace bbs
