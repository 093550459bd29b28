// The marquee as the terminal shows it: the real program in a pseudo-terminal, read back by the
// terminal emulator while the frames play.
#include <gtest/gtest.h>

#include "show/intro_sequence.h"
#include "show/marquee.h"
#include "support/pty_session.h"
#include "support/show_directory.h"
#include "terminal/glyphs.h"

namespace bbs {
namespace {

// The page as it stands while frame `index` (0-based) is up: the picture with the frame's text
// written light grey on black.
VideoBuffer page_during_frame(const VideoBuffer& picture, int index) {
  VideoBuffer page = picture;
  const MarqueeFrame& frame = marquee_frames()[static_cast<std::size_t>(index)];
  for (std::size_t i = 0; i < frame.text.size(); ++i) {
    page.at(kMarqueeRow, frame.start_column + static_cast<int>(i)) =
        Cell{static_cast<std::uint8_t>(frame.text[i]), 0x07};
  }
  return page;
}

std::string window_text(const VideoBuffer& page) {
  std::string text;
  for (int column = kWindowLeftColumn; column <= kWindowRightColumn; ++column) {
    text += testing::utf8(glyph_code_point(page.at(kMarqueeRow, column).character));
  }
  return text;
}

// Which frame the terminal's window shows, or -1 when it shows none of them.
int frame_on_screen(const testing::EmulatedTerminal& screen, const VideoBuffer& picture) {
  const std::string shown = screen.text_at(kMarqueeRow, kWindowLeftColumn, kWindowWidth);
  int found = -1;
  for (int index = 0; index < kMarqueeFrameCount; ++index) {
    if (window_text(page_during_frame(picture, index)) == shown) {
      if (found >= 0) return -1;  // two frames alike: cannot say which
      found = index;
    }
  }
  return found;
}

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
