// The marquee's frame table, and the marquee played over a picture on the fake pacing clock.
#include "show/marquee.h"

#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/headless_host.h"
#include "support/fake_clock.h"

namespace bbs {
namespace {

const std::string kSpaces46(46, ' ');

TEST(MarqueeFrames, FollowTheEntryAndScrollRule) {
  struct Case {
    int frame;  // counted from 1, in playing order
    int start_column;
    std::string text;
  };
  const Case cases[] = {
      {1, 63, "G"},
      {2, 62, "Gh"},
      {46, 18, "Ghost Meadow BBS - (555) 014-2288 - SysOp: Wol"},
      {47, 17, "Ghost Meadow BBS - (555) 014-2288 - SysOp: Wolf"},
      {48, 17, "host Meadow BBS - (555) 014-2288 - SysOp: Wolfh"},
      {160, 17, "ember Board - Tempest! Site - Vaults of the Los"},
      {161, 17, "mber Board - Tempest! Site - Vaults of the Lost"},  // last character reaches 63
      {162, 17, "ber Board - Tempest! Site - Vaults of the Lost "},
      {207, 17, "t" + kSpaces46},
  };
  const MarqueeFrames& frames = marquee_frames();
  for (const Case& c : cases) {
    SCOPED_TRACE("frame " + std::to_string(c.frame));
    const MarqueeFrame& frame = frames[c.frame - 1];
    EXPECT_EQ(frame.start_column, c.start_column);
    EXPECT_EQ(frame.text, c.text);
  }
}

TEST(MarqueeFrames, PauseFiveHundredCountsEachButTheLastWhichPausesOne) {
  const MarqueeFrames& frames = marquee_frames();
  int five_hundreds = 0;
  for (int n = 0; n < kMarqueeFrameCount - 1; ++n) five_hundreds += frames[n].pause_count == 500.0f;
  EXPECT_EQ(five_hundreds, 206);
  EXPECT_EQ(frames.back().pause_count, 1.0f);
}

// A picture no marquee cell can be mistaken for: shade blocks in colours other than 0x07 and 0x00.
VideoBuffer picture() {
  VideoBuffer page;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      page.at(row, column) = Cell{static_cast<std::uint8_t>(0xB0 + (row + column) % 3),
                                  static_cast<std::uint8_t>(0x40 + (row * 7 + column) % 48)};
    }
  }
  return page;
}

// The picture with `text` written from `column` of row 19 in `attribute`.
VideoBuffer picture_with(int column, std::string_view text, std::uint8_t attribute) {
  VideoBuffer page = picture();
  for (char c : text) page.at(19, column++) = Cell{static_cast<std::uint8_t>(c), attribute};
  return page;
}

std::string first_difference(const VideoBuffer& want, const VideoBuffer& got) {
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const Cell& w = want.at(row, column);
      const Cell& g = got.at(row, column);
      if (w == g) continue;
      std::ostringstream s;
      s << "row " << row << " column " << column << ": want " << int{w.character} << "/"
        << int{w.attribute} << ", got " << int{g.character} << "/" << int{g.attribute};
      return s.str();
    }
  }
  return {};
}

// A screen the pauses held up, and for how long on the pacing clock.
struct HeldScreen {
  VideoBuffer page;
  Nanoseconds held{0};
};

TEST(PlayMarquee, HoldsEachFrameOverThePictureForItsPauseThenBlanksTheWindow) {
  HeadlessHost host;
  TextConsole console{host};
  console.page() = picture();
  locate(console, 20, 1);  // where the opening of the show leaves the cursor

  // The fake clock, noting the page each time a pause sleeps on it. Every frame changes the
  // page, so each new page seen is the next screen held.
  testing::FakeClock fake;
  std::vector<HeldScreen> screens;
  WaitClock clock = fake.clock();
  clock.block = [&, block = clock.block](std::span<pollfd> watched,
                                         std::optional<Nanoseconds> deadline) {
    if (screens.empty() || !(screens.back().page == console.page())) {
      screens.push_back(HeldScreen{console.page()});
    }
    screens.back().held += *deadline - fake.now();
    return block(watched, deadline);
  };
  host.clock = clock;
  Pacer pacer;

  play_marquee(console, pacer);

  // The same frames, worked out from the message as a viewer would see them.
  std::vector<HeldScreen> expected;
  const std::string padded = std::string(kMarqueeMessage) + kSpaces46;
  for (int k = 1; k <= 46; ++k) {
    expected.push_back(
        {picture_with(64 - k, kMarqueeMessage.substr(0, k), 0x07), 500 * kStepDuration});
  }
  for (int j = 0; j <= 160; ++j) {
    expected.push_back({picture_with(17, padded.substr(j, 47), 0x07), 500 * kStepDuration});
  }
  expected.back().held = 1 * kStepDuration;
  expected.push_back({picture_with(17, kMarqueeMessage.substr(0, 47), 0x00), 2000 * kStepDuration});

  ASSERT_EQ(screens.size(), expected.size());  // 207 frames and the blanked window
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE("screen " + std::to_string(i + 1));
    EXPECT_EQ(first_difference(expected[i].page, screens[i].page), "");
    EXPECT_EQ(screens[i].held, expected[i].held);
  }

  EXPECT_EQ(first_difference(expected.back().page, console.page()), "");
  EXPECT_EQ(console.foreground, 0);
  EXPECT_EQ(console.attribute, 0x00);
  EXPECT_EQ(console.cursor_row, 20);
  EXPECT_EQ(console.cursor_column, 1);
  EXPECT_EQ(pacer.steps_counted, 206u * 500 + 1 + 2000);
  EXPECT_EQ(pause_count, 2001.0f);
}

}  // namespace
}  // namespace bbs
