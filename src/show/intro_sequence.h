// The show's timeline: the fixed order of screen operations, pauses and the prompt that make up
// the whole advertisement, run once from the first clear to the credit lines.
#pragma once

#include <string>
#include <string_view>

#include "console/text_console.h"
#include "show/pause.h"

namespace bbs {

inline constexpr std::string_view kPrompt = "Press [Enter]";
// The prompt stands on the marquee's row, over the blanked window.
inline constexpr int kPromptRow = 19;
inline constexpr int kPromptColumn = 35;
// Before the opening pause the cursor is placed on that row; an empty line then moves it below.
inline constexpr int kOpeningCursorColumn = 62;

// The colours of the timeline: the marquee's light grey, the prompt's and credits' bright white.
inline constexpr int kLightGrey = 7;
inline constexpr int kBrightWhite = 15;

inline constexpr std::string_view kCreditLine1 = "Ghost Meadow BBS advertisement";
inline constexpr std::string_view kCreditLine2 = "Call (555) 014-2288 - SysOp: Wolfhammer";

// The picture behind the marquee, looked up in the working directory.
inline constexpr std::string_view kScreenImageName = "plax.bin";

// The pause counts of the timeline, in the order they are counted.
inline constexpr float kOpeningPause = 5000.0f;
inline constexpr float kClosingPause = 1500.0f;

// The line typed at the prompt. Nothing reads it afterwards.
extern std::string answer_text;

// Plays the timeline up to the credit lines and returns, the credits on screen.
void play_show(TextConsole& console, Pacer& pacer);

// The show as plain lines, for a host that prints lines of text only (`plain_lines`): the
// marquee's message once, broken at blanks into lines shorter than a row, the prompt with the
// answer as it is typed, the two credit lines.
void play_plain_show(TextConsole& console, Pacer& pacer);

// The timeline as the console's host takes it: play_plain_show where the console says so, else
// play_show.
void play_timeline(TextConsole& console, Pacer& pacer);

// The whole show: the timeline (as plain lines where the console says so), then the normal end
// of the program.
[[noreturn]] void intro_sequence(TextConsole& console, Pacer& pacer);

}  // namespace bbs
