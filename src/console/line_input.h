// The prompt: writes the prompt text, lets the viewer edit one line with the editing keys and
// returns it judged as one text answer, asking again after "Redo from start" when refused.
#pragma once

#include <string>
#include <string_view>

#include "console/text_console.h"

namespace bbs {

inline constexpr int kInputPastEndOfFile = 62;

// Writes `prompt` at the cursor as it is (nothing after it) and reads lines from the keyboard
// until one is accepted; returns its answer, with the cursor at column 1 of the row after the
// line, hidden. Ctrl+C or Ctrl+Break ends the program after writing "*Break*"; redirected input
// that runs out ends it with "Input past end of file".
std::string input_line(TextConsole& console, std::string_view prompt);

}  // namespace bbs
