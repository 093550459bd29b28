// The terminal output under arbitrary pages and changes: the renderer's updates read back
// through a real terminal emulator.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace bbs::fuzz {

// Builds from `input` a colour mode, a terminal size, a first page and a run of changes to the
// page, the cursor (place, visibility, shape) and the terminal (resizes, smaller or larger than
// the page, and a stop and continue), renders the updates and feeds them to an emulated
// terminal, with and without the line discipline's CR before each LF, on a terminal of every
// family's row in turn: in that colour mode where the family takes one, in the family's own
// character set mostly and the other for some inputs (a BBS terminal wraps at once while
// autowrap is on). Returns a description of the first thing found wrong, or an empty
// string when all holds: after every update the terminal shows the page (the part that fits),
// blanks in its default colours beyond it, and the cursor as requested; the bytes hold no
// control byte outside the renderer's own sequences, and each family gets only what it knows.
std::string screen_output_failure(std::span<const std::uint8_t> input);

}  // namespace bbs::fuzz
