// The show's timeline: the fixed order of screen operations, pauses and the prompt that make up
// the whole advertisement, run once from the first clear to the credit lines.
#pragma once

#include <string>
#include <string_view>

#include "ad/advertisement.h"
#include "console/text_console.h"
#include "show/pause.h"

namespace bbs {

// Before the opening pause the cursor is placed on the prompt's row; an empty line then moves it
// below.
inline constexpr int kOpeningCursorColumn = 62;

// The built-in ad's pause counts, in the order they are counted.
inline constexpr float kOpeningPause = 5000.0f;
inline constexpr float kClosingPause = 1500.0f;

// The line typed at the prompt. Nothing reads it afterwards.
extern std::string answer_text;

// Plays the ad's timeline up to the credit lines and returns, the credits on screen.
void play_show(TextConsole& console, Pacer& pacer, const Advertisement& ad = built_in_ad());

// The show as plain lines, for a host that prints lines of text only (`plain_lines`): the ad's
// plain picture, the marquee's message once, broken at blanks into lines shorter than a row, the
// prompt with the answer as it is typed, the credit lines.
void play_plain_show(TextConsole& console, Pacer& pacer, const Advertisement& ad = built_in_ad());

// The timeline as the console's host takes it: play_plain_show where the console says so, else
// play_show.
void play_timeline(TextConsole& console, Pacer& pacer, const Advertisement& ad = built_in_ad());

// The whole show: the timeline (as plain lines where the console says so), then the normal end
// of the program.
[[noreturn]] void intro_sequence(TextConsole& console, Pacer& pacer,
                                 const Advertisement& ad = built_in_ad());

}  // namespace bbs
