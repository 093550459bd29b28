// Where a door that cannot start says why. Standard error is the sysop's (the board's log, its
// console) unless it is the caller's own connection or terminal, as when a board runs the door on
// a pty: then the caller, who should see none of the board's paths, gets one short line, and the
// full line goes to the system log.
#pragma once

#include <span>
#include <string_view>

namespace bbs {

// What the caller is shown when standard error is theirs.
inline constexpr std::string_view kDoorRefusedForCaller =
    "bbs-ad: this door cannot start; the reason is in the system log\r\n";

// Whether standard error is the same file as one of `caller_fds` that is a connection (a
// terminal, a pipe or a socket): the same socket, pipe or terminal device, however it was opened.
bool error_output_reaches_caller(std::span<const int> caller_fds);

// Says `line` ("PATH line N: what") where it belongs: on standard error as an error line, or,
// when standard error reaches the caller on one of `caller_fds`, to the system log, with
// kDoorRefusedForCaller on standard error.
void say_door_refused(std::string_view line, std::span<const int> caller_fds);

}  // namespace bbs
