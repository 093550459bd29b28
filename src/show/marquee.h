// The marquee: the board's message enters the 47-column window on row 19 from the right,
// scrolls through it to the left and leaves it, one character position a frame; then a
// blanking pass hides what is left of it.
#pragma once

#include <array>
#include <string_view>

#include "console/text_console.h"
#include "show/pause.h"

namespace bbs {

inline constexpr std::string_view kMarqueeMessage =
    "Ghost Meadow BBS - (555) 014-2288 - SysOp: Wolfhammer - KRaQ World HQ - Harbour Net WHQ - "
    "VectorNet WHQ - TRoDz Member Board - Tempest! Site - Vaults of the Lost";
static_assert(kMarqueeMessage.size() == 161, "the marquee message is 161 characters");

// The window the message moves through: row 19, columns 17 to 63. Every new character first
// shows in the right-hand column.
inline constexpr int kMarqueeRow = 19;
inline constexpr int kWindowLeftColumn = 17;
inline constexpr int kWindowRightColumn = 63;
inline constexpr int kWindowWidth = kWindowRightColumn - kWindowLeftColumn + 1;  // 47

// The message grows leftwards until one character short of the full window, then scrolls one
// position a frame until its last character has reached the left-hand column.
inline constexpr int kEntryFrameCount = kWindowWidth - 1;                           // 46
inline constexpr int kScrollFrameCount = static_cast<int>(kMarqueeMessage.size());  // 161
inline constexpr int kMarqueeFrameCount = kEntryFrameCount + kScrollFrameCount;     // 207

inline constexpr float kFramePause = 500.0f;
inline constexpr float kLastFramePause = 1.0f;  // the last frame gives way to the blanking at once
inline constexpr float kBlankingPause = 2000.0f;

// The blanking pass reprints the first full window black on black.
inline constexpr int kBlankingForeground = 0;
inline constexpr std::string_view kBlankingText = kMarqueeMessage.substr(0, kWindowWidth);

struct MarqueeFrame {
  int start_column = kWindowRightColumn;  // 17 to 63; the text always ends in column 63
  std::string_view text;                  // 1 to 47 characters, ready before the show starts
  float pause_count = kFramePause;        // how long the frame stays up
};

using MarqueeFrames = std::array<MarqueeFrame, kMarqueeFrameCount>;

// The frame table, in playing order, fixed at compile time.
const MarqueeFrames& marquee_frames();

// Plays every frame on row 19 in the current colours, then the blanking pass. Expects the
// foreground 7 on background 0; leaves the foreground 0 and the cursor at row 20, column 1.
void play_marquee(TextConsole& console, Pacer& pacer);

}  // namespace bbs
