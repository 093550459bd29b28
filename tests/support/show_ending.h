// The check that a show in a pseudo-terminal plays out to its normal end.
#pragma once

#include "support/pty_session.h"

namespace bbs::testing {

// Waits for the credits, then checks the program ended with status 0, both credit lines
// written and the terminal given back.
void expect_credits_and_normal_end(PtySession& session);

}  // namespace bbs::testing
