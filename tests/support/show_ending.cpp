#include "support/show_ending.h"

#include <gtest/gtest.h>

#include "show/intro_sequence.h"

namespace bbs::testing {

void expect_credits_and_normal_end(PtySession& session) {
  ASSERT_TRUE(session.wait_for_text(1, 1, kCreditLine1));
  const ExitResult result = session.wait_for_exit();
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(session.screen().text_at(2, 1, static_cast<int>(kCreditLine2.size())), kCreditLine2);
  EXPECT_EQ(not_given_back(session), "");
}

}  // namespace bbs::testing
