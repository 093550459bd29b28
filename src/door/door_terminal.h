// What a door's caller is sent, and how long its key waits last, from the BBS's drop file and
// the options the sysop put on the door's command line.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "door/drop_file.h"
#include "render/terminal_profile.h"

namespace bbs {

// The profile for a caller of `emulation`: ANSI, Avatar, RIP and MaxGfx callers get the BBS
// family in code page 437 with the 16 colours (one byte a glyph, so a BBS that transcodes for
// UTF-8 callers a read at a time never splits one), Avatar callers the `avatar` type's (every
// cursor position with both its numbers), ASCII callers plain lines (the dumb family).
// `terminal_type` (--terminal) chooses the family instead, as a telnet caller's type would;
// `charset` forces the character set.
TerminalProfile door_profile(DoorEmulation emulation, std::optional<CharacterSet> charset,
                             const std::optional<std::string>& terminal_type = std::nullopt);

// The limit of the prompt's and the report's key waits: the smaller of `idle_limit` (--idle, 0:
// none) and the caller's minutes left, at most INT_MAX seconds. With no time left it is one
// second, as a limit of 0 would be none. Two types, so the two cannot be swapped unseen.
std::chrono::seconds door_key_wait_seconds(std::chrono::seconds idle_limit,
                                           std::chrono::minutes minutes_left);

}  // namespace bbs
