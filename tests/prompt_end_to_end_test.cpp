// The prompt through the real program in a pseudo-terminal: keys typed on the terminal's
// keyboard, early or at the prompt, and input redirected from a pipe. Texts and positions are
// written out here, not taken from the program: "Press [Enter]" stands at row 19, columns 35 to
// 47, and the line typed after it starts in column 48.
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "page/video_buffer.h"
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

// Waits until the marquee is playing: its first characters have entered the window, which
// ends in column 63.
bool marquee_playing(PtySession& session) {
  return session.wait_for(
      [](const EmulatedTerminal& screen) { return screen.text_at(19, 61, 3) == "Gho"; });
}

TEST(PromptEndToEnd, EnterTypedDuringTheMarqueeAnswersThePromptAtOnce) {
  testing::ShowDirectory show;
  PtySession session(testing::in_directory(show.path()));
  ASSERT_TRUE(marquee_playing(session));
  session.type("\r");
  // The prompt is answered the moment it is written: the final pause shows it, then the credits.
  ASSERT_TRUE(session.wait_for_text(19, 35, "Press [Enter]"));
  expect_credits_and_normal_end(session);
}

TEST(PromptEndToEnd, CtrlCTypedDuringTheMarqueeBreaksAtThePrompt) {
  testing::ShowDirectory show;
  PtySession session(testing::in_directory(show.path()));
  ASSERT_TRUE(marquee_playing(session));
  session.type("\x03");
  ASSERT_TRUE(session.wait_for_text(19, 35, "Press [Enter]*Break*"));
  ASSERT_TRUE(session.wait_for_text(20, 1, "Hit any key to return to system"));
  EXPECT_FALSE(session.screen().cursor_visible());
  session.type_until_ended("q");
  const ExitResult result = session.wait_for_exit();
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0);
  EXPECT_NE(session.screen().text_at(1, 1, 30), "Ghost Meadow BBS advertisement")
      << "the credits do not run after a break";
  EXPECT_EQ(session.screen().text_at(19, 35, 20), "Press [Enter]*Break*")
      << "the picture and the prompt stay on screen";
  EXPECT_EQ(testing::not_given_back(session), "");
  EXPECT_EQ(testing::stray_control_byte(session.output()), "");
}

// Keys typed during the show are taken as they are typed, each with its moment: an Esc, then a
// letter a second later, are Esc (erasing the empty line, no bell) and the letter, not Alt with
// the letter (the bell, the letter lost); Esc, [ and D typed slowly are those three keys, not the
// Left arrow.
TEST(PromptEndToEnd, KeysTypedSlowlyDuringTheMarqueeAreReadAsTheyWereTyped) {
  struct Case {
    std::vector<std::string_view> keys;  // typed a second apart
    std::string_view line;               // what the prompt shows of them
  };
  for (const Case& c : {Case{{"\x1b", "x"}, "x"}, Case{{"\x1b", "[", "D"}, "[D"}}) {
    SCOPED_TRACE(c.line);
    testing::ShowDirectory show;
    PtySession session(testing::in_directory(show.path()));
    ASSERT_TRUE(marquee_playing(session));
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      if (i > 0) session.keep_reading_for(std::chrono::seconds(1));
      session.type(c.keys[i]);
    }
    const std::string shown = "Press [Enter]" + std::string(c.line);
    ASSERT_TRUE(session.wait_for_text(19, 35, shown));
    ASSERT_TRUE(session.wait_for([&](const EmulatedTerminal& screen) {
      return screen.cursor_visible() && screen.cursor_row() == 19 &&
             screen.cursor_column() == 48 + static_cast<int>(c.line.size());
    }));
    EXPECT_EQ(session.output().find('\a'), std::string::npos) << "no bell";
    session.type("\r");
    expect_credits_and_normal_end(session);
  }
}

TEST(PromptEndToEnd, TypedTextIsEditedWithArrowsInsertAndBackspaceThenAccepted) {
  testing::ShowDirectory show;
  PtySession session(testing::in_directory(show.path()));
  ASSERT_TRUE(session.wait_for_text(19, 35, "Press [Enter]"));
  ASSERT_TRUE(session.wait_for([](const EmulatedTerminal& screen) {
    return screen.cursor_visible() && screen.cursor_row() == 19 && screen.cursor_column() == 48;
  }));
  // "helo", back over the "o", insert an "l"; then "xy" at the end rubbed out again.
  session.type("helo\x1b[D\x1b[2~l\x1b[Fxy\x7f\x7f");
  ASSERT_TRUE(session.wait_for_text(19, 35, "Press [Enter]hello  "));
  session.type("\r");
  expect_credits_and_normal_end(session);
}

TEST(PromptEndToEnd, AResizedTerminalIsRedrawnWholeWhileThePromptWaits) {
  testing::ShowDirectory show;
  PtySession session(testing::in_directory(show.path()));
  ASSERT_TRUE(session.wait_for_text(19, 35, "Press [Enter]"));

  // What the screen holds at the prompt: the picture, the window (row 19, columns 17 to 63)
  // blanked by the message's first 47 characters in black on black, the prompt in bright white.
  VideoBuffer expected = testing::shipped_picture_page();
  const std::string_view blanking = "Ghost Meadow BBS - (555) 014-2288 - SysOp: Wolf";
  for (std::size_t i = 0; i < blanking.size(); ++i) {
    expected.at(19, 17 + static_cast<int>(i)) = Cell{static_cast<std::uint8_t>(blanking[i]), 0x00};
  }
  const std::string_view prompt = "Press [Enter]";
  for (std::size_t i = 0; i < prompt.size(); ++i) {
    expected.at(19, 35 + static_cast<int>(i)) = Cell{static_cast<std::uint8_t>(prompt[i]), 0x0F};
  }
  // The whole page as expected, and the cursor waiting after the prompt.
  auto shows_the_prompt = [&](const EmulatedTerminal& screen) {
    return screen.difference_from(expected).empty() && screen.cursor_visible() &&
           screen.cursor_row() == 19 && screen.cursor_column() == 48;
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
  ASSERT_TRUE(session.wait_for_text(19, 35, "Press [Enter]"));
  session.type("a,b\r");
  ASSERT_TRUE(session.wait_for_text(21, 1, "Redo from start"));
  ASSERT_TRUE(session.wait_for_text(22, 1, "Press [Enter]"));
  EXPECT_EQ(session.screen().text_at(19, 48, 3), "a,b");
  session.type("ok\r");
  expect_credits_and_normal_end(session);
}

TEST(PromptEndToEnd, RedirectedInputIsTypedAtThePrompt) {
  testing::ShowDirectory show;
  testing::PtyOptions options = testing::in_directory(show.path());
  options.redirected_input = "a,b\rx\r";
  PtySession session(options);
  ASSERT_TRUE(session.wait_for_text(21, 1, "Redo from start"));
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
    EXPECT_EQ(session.screen().text_at(19, 35, 13 + static_cast<int>(input.size())),
              "Press [Enter]" + input);
    // Written over the picture's row 20, whose cells past the report keep what they showed.
    EXPECT_EQ(session.screen().text_at(20, 1, 62),
              "Input past end of file in module QT-RM5   at address 1F2E:00B4");
    EXPECT_EQ(session.output().find("Hit any key"), std::string::npos)
        << "no key wait when standard input is not the terminal";
    EXPECT_EQ(testing::not_given_back(session), "");
  }
}

}  // namespace
}  // namespace bbs
