// How a door's show ends: its caller goes straight back to the board's menu, so the credits are
// held on screen first.
#pragma once

#include "console/text_console.h"
#include "host/event_wait.h"

namespace bbs {

// How long the credits stay on screen unless the caller presses a key first.
inline constexpr Nanoseconds kCreditsHold{5'000'000'000};

// With the credits on screen: waits for a key (those typed before the credits do not count) or
// kCreditsHold, whichever comes first, then ends the program as normal, status 0.
[[noreturn]] void end_door_show(TextConsole& console);

}  // namespace bbs
