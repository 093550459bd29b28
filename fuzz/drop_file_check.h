// The drop-file reader under any file a BBS (or anyone who can write its folder) might leave.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace bbs::fuzz {

// The first byte chooses the form (even: DOOR32.SYS, odd: DOOR.SYS), the rest is the file's
// text. Returns a description of the first thing found wrong, or an empty string when all holds:
//   - the file is read, or refused naming a line from 1 to one past its last, with a reason;
//   - the same file with every LF made CR LF reads the same, field for field or error for error;
//   - what is read is in range: the emulation one of the five, minutes left and node 0 or more,
//     a socket handle 0 or more and only from DOOR32.SYS, a user name with no line feed in it;
//   - the error line, as the program writes it, holds no control byte (no escape byte reaches
//     the terminal the door was started on).
std::string drop_file_failure(std::span<const std::uint8_t> input);

}  // namespace bbs::fuzz
