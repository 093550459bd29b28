#include "support/show_ending.h"

#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace bbs::testing {
namespace {

// `text` and blanks to the end of a row of the terminal, cut at its edge.
std::string whole_row(std::string_view text, int columns) {
  std::string row(text);
  row.resize(static_cast<std::size_t>(columns), ' ');
  return row;
}

}  // namespace

void expect_credits_and_normal_end(PtySession& session) {
  ASSERT_TRUE(session.wait_for_text(1, 1, "Ghost Meadow BBS advertisement"));
  const ExitResult result = session.wait_for_exit();
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0);
  const int columns = session.screen().columns();
  EXPECT_EQ(session.screen().row_text(1), whole_row("Ghost Meadow BBS advertisement", columns));
  EXPECT_EQ(session.screen().row_text(2),
            whole_row("Call (555) 014-2288 - SysOp: Wolfhammer", columns));
  EXPECT_EQ(not_given_back(session), "");
}

}  // namespace bbs::testing
