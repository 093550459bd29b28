// The marquee as the terminal shows it: the real program in a pseudo-terminal, read back by the
// terminal emulator while the frames play.
#include <gtest/gtest.h>

#include "show/marquee.h"
#include "support/marquee_pages.h"
#include "support/pty_session.h"
#include "support/show_directory.h"
#include "support/show_ending.h"

namespace bbs {
namespace {

using testing::frame_on_screen;
using testing::page_during_frame;

TEST(MarqueeEndToEnd, EachScreenCaughtMidMarqueeShowsExactlyOneFrameOverTheUnchangedPicture) {
  testing::ShowDirectory show;
  const VideoBuffer picture = testing::shipped_picture_page();
  testing::PtySession session(testing::in_directory(show.path()));
  ASSERT_TRUE(session.wait_until_under_way());
  session.type("\r");

  // Screens caught at points spread over the marquee, from the first entry frame to the last
  // scroll frames.
  for (int from : {0, 30, 46, 100, 140, 180}) {
    SCOPED_TRACE(from);
    int index = -1;
    ASSERT_TRUE(session.wait_for([&](const testing::EmulatedTerminal& screen) {
      index = frame_on_screen(screen, picture);
      return index >= from;
    }));
    EXPECT_EQ(session.screen().difference_from(page_during_frame(picture, index)), "")
        << "frame " << index + 1;
  }

  testing::expect_credits_and_normal_end(session);
}

// Ends the show by answering the prompt: the credits, status 0 and the terminal given back.
void expect_the_show_to_end(testing::PtySession& session) {
  session.type("\r");
  testing::expect_credits_and_normal_end(session);
}

TEST(MarqueeEndToEnd, ATerminalGrownMidMarqueeIsDrawnAgainWithNothingLeftOutsideThePage) {
  testing::ShowDirectory show;
  const VideoBuffer picture = testing::shipped_picture_page();
  testing::PtySession session(testing::in_directory(show.path()));
  ASSERT_TRUE(session.wait_for([&](const testing::EmulatedTerminal& screen) {
    return testing::shows_a_marquee_frame(screen, picture);
  }));

  // The terminal grows, and keeps text of its own everywhere, as one that reflows its lines
  // does: the program must draw over all of it.
  session.resize(30, 100);
  session.terminal_draws(testing::scribbling(30, 100));
  EXPECT_TRUE(session.wait_for([&](const testing::EmulatedTerminal& screen) {
    return testing::shows_a_marquee_frame(screen, picture) &&
           testing::difference_outside_page(screen).empty();
  })) << testing::difference_outside_page(session.screen());
  // A later frame too, drawn on the grown terminal.
  const int frame = frame_on_screen(session.screen(), picture);
  ASSERT_TRUE(session.wait_for([&](const testing::EmulatedTerminal& screen) {
    return frame_on_screen(screen, picture) > frame;
  }));
  EXPECT_TRUE(testing::shows_a_marquee_frame(session.screen(), picture));
  EXPECT_EQ(testing::difference_outside_page(session.screen()), "");
  expect_the_show_to_end(session);
}

TEST(MarqueeEndToEnd, ATerminalSmallerThanThePageShowsThePartThatFitsToTheEnd) {
  testing::ShowDirectory show;
  const VideoBuffer picture = testing::shipped_picture_page();
  testing::PtyOptions options = testing::in_directory(show.path());
  options.rows = 20;
  options.columns = 60;
  testing::PtySession session(options);
  // Frames from the entry, the scroll and its end, each over the part of the picture that fits.
  for (int from : {10, 100, 180}) {
    SCOPED_TRACE(from);
    ASSERT_TRUE(session.wait_for([&](const testing::EmulatedTerminal& screen) {
      return frame_on_screen(screen, picture) >= from;
    }));
    const int index = frame_on_screen(session.screen(), picture);
    EXPECT_EQ(session.screen().difference_from(page_during_frame(picture, index)), "")
        << "frame " << index + 1;
  }
  expect_the_show_to_end(session);
}

}  // namespace
}  // namespace bbs
