// What a terminal shows of the show played from the shipped picture, for tests that follow a
// caller's screen: the picture, a marquee frame over it, the credits.
#pragma once

#include "support/vterm_screen.h"

namespace bbs::testing {

// The shipped picture's page, every cell of it, as the first page leaves it.
bool shows_picture(const EmulatedTerminal& screen);
// The page of some marquee frame over the shipped picture.
bool shows_marquee(const EmulatedTerminal& screen);
// The two credit lines on rows 1 and 2.
bool shows_credits(const EmulatedTerminal& screen);

}  // namespace bbs::testing
