// Checks on the byte stream sent to a terminal.
#pragma once

#include <string>
#include <string_view>

#include "render/terminal_profile.h"

namespace bbs::testing {

// Scans terminal output for a byte that could act as a control character on its own: anything
// below 0x20 or 0x7F that is not CR, LF or part of a well-formed CSI sequence (ESC [ parameters
// intermediates final) of a kind the renderer sends, any other escape sequence (OSC, DCS, a CSI
// the renderer never sends), and any C1 control (8-bit or UTF-8 encoded) or malformed UTF-8 in
// the text between sequences. Returns a description of the first one, or an empty string when
// there is none.
std::string stray_control_byte(std::string_view output);

// The same check for a terminal of any profile. Text between sequences is UTF-8 as above, in
// code page 437 single bytes 0x20-0x7E and 0x80-0xFE (never 0xFF, nor a control byte), or in the
// DEC set 7-bit bytes alone. A BBS terminal may be sent only SGR with the parameters 0, 1, 5,
// 30-37 and 40-47, CUP, CUU, CUD, CUF, CUB, the erase of the whole screen, and the private modes
// 25 (cursor shown) and 7 (autowrap), and 33 (bright backgrounds) where its profile has that
// mode: no other mode, no cursor shape, no CHA or VPA. A DEC
// terminal the same, with SGR 4 and 7 besides, and the shifts ESC ( 0 and ESC ( B.
std::string stray_byte_for(std::string_view output, const TerminalProfile& profile);

// Whether the output leaves G0 as DEC Special Graphics: an ESC ( 0 with no ESC ( B after it.
bool line_drawing_left_on(std::string_view output);

// What the output does with metaSendsEscape, in order: the final byte of each CSI ? 1036
// sequence, 's' saved, 'h' set, 'r' restored, 'l' reset ("shr" for a take-over and a give-back).
std::string meta_sends_escape_changes(std::string_view output);

// The output as a terminal receives it through a pseudo-terminal with output processing on
// (ONLCR, the usual setting): every LF becomes CR LF.
std::string through_line_discipline(std::string_view output);

}  // namespace bbs::testing
