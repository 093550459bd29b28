// The check that a show in a pseudo-terminal plays out to its normal end.
#pragma once

#include "support/pty_session.h"

namespace bbs::testing {

// Waits for the credits, then checks the program ended with status 0, rows 1 and 2 holding the
// two credit lines and nothing else, and the terminal given back. The lines are written out
// here, not taken from the program.
void expect_credits_and_normal_end(PtySession& session);

}  // namespace bbs::testing
