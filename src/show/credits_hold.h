// How a show ends for a caller whose terminal leaves the call's screen the moment the call ends
// (a door's caller goes straight back to the board's menu, a BBS terminal over telnet closes
// its screen): the credits are held on screen first.
#pragma once

#include "console/text_console.h"

namespace bbs {

// How long the credits stay on screen unless the caller presses a key first.
inline constexpr Nanoseconds kCreditsHold{5'000'000'000};

// With the credits on screen, once they have gone out to the caller: waits for a key (those typed
// before the credits do not count) or kCreditsHold, whichever comes first, then ends the program as
// normal, status 0.
[[noreturn]] void end_show_holding_credits(TextConsole& console);

}  // namespace bbs
