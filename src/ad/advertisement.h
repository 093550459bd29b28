// One advertisement as the show plays it: the picture, the marquee's message and window, the
// prompt, the credits and the pauses. Its default value is the built-in Ghost Meadow ad; an ad
// file changes what it names (ad/ad_file).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "art/art_page.h"
#include "page/video_buffer.h"

namespace bbs {

// The built-in ad's texts, in code page 437.
inline constexpr std::string_view kMarqueeMessage =
    "Ghost Meadow BBS - (555) 014-2288 - SysOp: Wolfhammer - KRaQ World HQ - Harbour Net WHQ - "
    "VectorNet WHQ - TRoDz Member Board - Tempest! Site - Vaults of the Lost";
inline constexpr std::string_view kPrompt = "Press [Enter]";
inline constexpr std::string_view kCreditLine1 = "Ghost Meadow BBS advertisement";
inline constexpr std::string_view kCreditLine2 = "Call (555) 014-2288 - SysOp: Wolfhammer";

// The built-in ad's picture, looked up in the working directory when the show draws it.
inline constexpr std::string_view kScreenImageName = "plax.bin";

// The built-in ad's places: the marquee's window on row 19, columns 17 to 63, and the prompt on
// the same row over the blanked window.
inline constexpr int kMarqueeRow = 19;
inline constexpr int kWindowLeftColumn = 17;
inline constexpr int kWindowRightColumn = 63;
inline constexpr int kPromptRow = 19;
inline constexpr int kPromptColumn = 35;

// Its colours: the marquee's light grey, the prompt's and credits' bright white.
inline constexpr int kLightGrey = 7;
inline constexpr int kBrightWhite = 15;

// Its times: a frame stays up 80 ms, the picture 800 ms before the marquee, the answered prompt
// 240 ms before the credits.
inline constexpr int kFrameMilliseconds = 80;
inline constexpr int kOpeningMilliseconds = 800;
inline constexpr int kClosingMilliseconds = 240;

// The limits an ad keeps to.
inline constexpr int kMaxMilliseconds = 60'000;
inline constexpr int kMaxCreditLines = 24;
inline constexpr std::size_t kMaxMarqueeMessage = 4096;

struct AdPicture {
  // The art read when the ad was loaded (the page's cells, its bright backgrounds and palette,
  // what the file said of itself); none for the built-in ad, whose screen image `screen_image`
  // is read from the working directory as the show draws it.
  std::optional<ArtPage> art;
  std::string screen_image{kScreenImageName};
  // Lines of plain text for a caller who gets the show as plain lines, shown before the
  // marquee's message; none: the message alone.
  std::vector<std::string> plain_lines;
};

struct AdMarquee {
  std::string message{kMarqueeMessage};  // 1 to 4096 characters
  int row = kMarqueeRow;                 // 1 to 25
  int left = kWindowLeftColumn;          // 1 <= left < right <= 80
  int right = kWindowRightColumn;
  int colour = kLightGrey;  // 0 to 15
  int frame_ms = kFrameMilliseconds;
};

struct AdPrompt {
  std::string text{kPrompt};  // fits its row from `column` on
  int row = kPromptRow;       // 1 to 23: the answer's line end scrolls the page from row 24 on
  int column = kPromptColumn;
  int colour = kBrightWhite;
};

struct AdCredits {
  std::vector<std::string> lines{std::string(kCreditLine1), std::string(kCreditLine2)};
  int colour = kBrightWhite;
};

struct AdPauses {
  int opening_ms = kOpeningMilliseconds;
  int closing_ms = kClosingMilliseconds;
};

struct Advertisement {
  std::string name = "ghost-meadow";  // as the call's log line names it
  AdPicture picture;
  AdMarquee marquee;
  AdPrompt prompt;
  AdCredits credits;
  AdPauses pauses;
};

// The built-in ad.
const Advertisement& built_in_ad();

}  // namespace bbs
