// The marquee: the ad's message enters its window from the right, scrolls through it to the
// left and leaves it, one character position a frame; then a blanking pass hides what is left
// of it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ad/advertisement.h"
#include "console/text_console.h"
#include "show/pause.h"

namespace bbs {

// The built-in ad's window: 47 columns, every new character first shown in the right-hand one.
inline constexpr int kWindowWidth = kWindowRightColumn - kWindowLeftColumn + 1;  // 47

// The message grows leftwards until one character short of the full window, then scrolls one
// position a frame until its last character has reached the left-hand column: for the built-in
// ad 46 + 161 frames.
inline constexpr int kEntryFrameCount = kWindowWidth - 1;                           // 46
inline constexpr int kScrollFrameCount = static_cast<int>(kMarqueeMessage.size());  // 161
inline constexpr int kMarqueeFrameCount = kEntryFrameCount + kScrollFrameCount;     // 207
static_assert(kMarqueeMessage.size() == 161, "the marquee message is 161 characters");

inline constexpr float kFramePause = 500.0f;
inline constexpr float kLastFramePause = 1.0f;  // the last frame gives way to the blanking at once
inline constexpr float kBlankingPause = 2000.0f;

// The blanking pass reprints the first full window black on black.
inline constexpr int kBlankingForeground = 0;
inline constexpr std::string_view kBlankingText = kMarqueeMessage.substr(0, kWindowWidth);

struct MarqueeFrame {
  int start_column = kWindowRightColumn;  // the text always ends in the window's right column
  std::string_view text;                  // 1 to the window's width of characters
  float pause_count = kFramePause;        // how long the frame stays up
};

using MarqueeFrames = std::vector<MarqueeFrame>;

// The frames of an ad's marquee in playing order, and its blanking pass, made before the show
// starts. The frames' texts point into the table's own padded message: it stays where it is
// made.
struct MarqueeTable {
  explicit MarqueeTable(const AdMarquee& marquee);
  MarqueeTable(const MarqueeTable&) = delete;
  MarqueeTable& operator=(const MarqueeTable&) = delete;

  int row;
  std::string padded;  // the message followed by a window's width less one of spaces
  MarqueeFrames frames;
  MarqueeFrame blanking;
};

// The built-in ad's table.
const MarqueeTable& built_in_marquee();

// The built-in ad's frames.
const MarqueeFrames& marquee_frames();

// Plays every frame on the table's row in the current colours, then the blanking pass; leaves
// the foreground 0 and the cursor on the row below the window (on the window's row from row 24
// on, where a new line would scroll the page).
void play_marquee(TextConsole& console, Pacer& pacer,
                  const MarqueeTable& table = built_in_marquee());

}  // namespace bbs
