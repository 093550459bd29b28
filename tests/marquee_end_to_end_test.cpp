// The marquee as the terminal shows it: the real program in a pseudo-terminal, read back by the
// terminal emulator while the frames play.
#include <gtest/gtest.h>

#include "show/intro_sequence.h"
#include "show/marquee.h"
#include "support/marquee_pages.h"
#include "support/pty_session.h"
#include "support/show_directory.h"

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

  ASSERT_TRUE(session.wait_for_text(1, 1, kCreditLine1));
  const testing::ExitResult result = session.wait_for_exit();
  EXPECT_TRUE(result.exited);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(session.screen().text_at(2, 1, static_cast<int>(kCreditLine2.size())), kCreditLine2);
}

}  // namespace
}  // namespace bbs
