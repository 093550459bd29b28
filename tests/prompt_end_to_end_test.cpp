// The prompt through the real program in a pseudo-terminal: keys typed on the terminal's
// keyboard, early or at the prompt, and input redirected from a pipe.
#include <gtest/gtest.h>

#include "page/video_buffer.h"
#include "show/intro_sequence.h"
#include "show/marquee.h"
#include "support/pty_session.h"
#include "support/show_directory.h"
#include "support/show_ending.h"
#include "support/terminal_bytes.h"

namespace bbs {
namespace {

using testing::EmulatedTerminal;
using testing::ExitResult;
using testing::expect_credits_and_normal_end;
using testing::PtySession;

constexpr int kAfterPrompt = kPromptColumn + static_cast<int>(kPrompt.size());  // column 48

// Waits until the marquee is playing: some text has entered the window.
bool marquee_playing(PtySession& session) {
  return session.wait_for([](const EmulatedTerminal& screen) {
    return screen.text_at(kMarqueeRow, kWindowRightColumn - 2, 3) == "Gho";
  });
}

TEST(PromptEndToEnd, EnterTypedDuringTheMarqueeAnswersThePromptAtOnce) {
  testing::ShowDirectory show;
  PtySession session(testing::in_directory(show.path()));
  ASSERT_TRUE(marquee_playing(session));
  session.type("\r");
  // The prompt is answered the moment it is written: the final pause shows it, then the credits.
  ASSERT_TRUE(session.wait_for_text(kPromptRow, kPromptColumn, kPrompt));
  expect_credits_and_normal_end(session);
}

TEST(PromptEndToEnd, CtrlCTypedDuringTheMarqueeBreaksAtThePrompt) {
  testing::ShowDirectory show;
  PtySession session(testing::in_directory(show.path()));
  ASSERT_TRUE(marquee_playing(session));
  session.type("\x03");
  ASSERT_TRUE(session.wait_for_text(kPromptRow, kPromptColumn, std::string(kPrompt) + "*Break*"));
  ASSERT_TRUE(session.wait_for_text(kPromptRow + 1, 1, "Hit any key to return to system"));
  EXPECT_FALSE(session.screen().cursor_visible());
  session.type_until_ended("q");
  const ExitResult result = session.wait_for_exit();
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(session.screen().text_at(1, 1, static_cast<int>(kCreditLine1.size())), kCreditLine1)
      << "the credits do not run after a break";
  EXPECT_EQ(session.screen().text_at(kPromptRow, kPromptColumn, static_cast<int>(kPrompt.size())),
            kPrompt)
      << "the picture and the prompt stay on screen";
  EXPECT_EQ(testing::not_given_back(session), "");
  EXPECT_EQ(testing::stray_control_byte(session.output()), "");
}

TEST(PromptEndToEnd, TypedTextIsEditedWithArrowsInsertAndBackspaceThenAccepted) {
  testing::ShowDirectory show;
  PtySession session(testing::in_directory(show.path()));
  ASSERT_TRUE(session.wait_for_text(kPromptRow, kPromptColumn, kPrompt));
  ASSERT_TRUE(session.wait_for([](const EmulatedTerminal& screen) {
    return screen.cursor_visible() && screen.cursor_row() == kPromptRow &&
           screen.cursor_column() == kAfterPrompt;
  }));
  // "helo", back over the "o", insert an "l"; then "xy" at the end rubbed out again.
  session.type("helo\x1b[D\x1b[2~l\x1b[Fxy\x7f\x7f");
  ASSERT_TRUE(session.wait_for_text(kPromptRow, kPromptColumn, std::string(kPrompt) + "hello  "));
  session.type("\r");
  expect_credits_and_normal_end(session);
}

TEST(PromptEndToEnd, AResizedTerminalIsRedrawnWholeWhileThePromptWaits) {
  testing::ShowDirectory show;
  PtySession session(testing::in_directory(show.path()));
  ASSERT_TRUE(session.wait_for_text(kPromptRow, kPromptColumn, kPrompt));

  // What the screen holds at the prompt: the picture, the window blanked by its black reprint,
  // the prompt in bright white.
  VideoBuffer expected = testing::shipped_picture_page();
  for (int i = 0; i < kWindowWidth; ++i) {
    expected.at(kMarqueeRow, kWindowLeftColumn + i) =
        Cell{static_cast<std::uint8_t>(kBlankingText[static_cast<std::size_t>(i)]), 0x00};
  }
  for (std::size_t i = 0; i < kPrompt.size(); ++i) {
    expected.at(kPromptRow, kPromptColumn + static_cast<int>(i)) =
        Cell{static_cast<std::uint8_t>(kPrompt[i]), 0x0F};
  }
  // The whole page as expected, and the cursor waiting after the prompt.
  auto shows_the_prompt = [&](const EmulatedTerminal& screen) {
    return screen.difference_from(expected).empty() && screen.cursor_visible() &&
           screen.cursor_row() == kPromptRow && screen.cursor_column() == kAfterPrompt;
  };
  ASSERT_TRUE(session.wait_for(shows_the_prompt)) << session.screen().difference_from(expected);

  // Shrunk, the terminal shows the part that fits; grown again, all of it comes back.
  session.resize(12, 40);
  ASSERT_TRUE(session.wait_for([&](const EmulatedTerminal& screen) {
    return screen.difference_from(expected).empty();
  })) << session.screen().difference_from(expected);
  session.resize(25, 80);
  ASSERT_TRUE(session.wait_for(shows_the_prompt)) << session.screen().difference_from(expected);

  session.type("\r");
  expect_credits_and_normal_end(session);
}

TEST(PromptEndToEnd, ARejectedLineAsksAgainTwoRowsBelow) {
  testing::ShowDirectory show;
  PtySession session(testing::in_directory(show.path()));
  ASSERT_TRUE(session.wait_for_text(kPromptRow, kPromptColumn, kPrompt));
  session.type("a,b\r");
  ASSERT_TRUE(session.wait_for_text(kPromptRow + 2, 1, "Redo from start"));
  ASSERT_TRUE(session.wait_for_text(kPromptRow + 3, 1, kPrompt));
  EXPECT_EQ(session.screen().text_at(kPromptRow, kAfterPrompt, 3), "a,b");
  session.type("ok\r");
  expect_credits_and_normal_end(session);
}

TEST(PromptEndToEnd, RedirectedInputIsTypedAtThePrompt) {
  testing::ShowDirectory show;
  testing::PtyOptions options = testing::in_directory(show.path());
  options.redirected_input = "a,b\rx\r";
  PtySession session(options);
  ASSERT_TRUE(session.wait_for_text(kPromptRow + 2, 1, "Redo from start"));
  expect_credits_and_normal_end(session);
}

TEST(PromptEndToEnd, RedirectedInputEndingBeforeEnterIsInputPastEndOfFile) {
  for (std::string input : {"", "abc"}) {
    SCOPED_TRACE(input);
    testing::ShowDirectory show;
    testing::PtyOptions options = testing::in_directory(show.path());
    options.redirected_input = input;
    PtySession session(options);
    const ExitResult result = session.wait_for_exit();
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(session.screen().text_at(kPromptRow, kPromptColumn,
                                       static_cast<int>(kPrompt.size() + input.size())),
              std::string(kPrompt) + input);
    EXPECT_EQ(session.screen().text_at(kPromptRow + 1, 1, 22), "Input past end of file");
    EXPECT_EQ(testing::not_given_back(session), "");
  }
}

}  // namespace
}  // namespace bbs
