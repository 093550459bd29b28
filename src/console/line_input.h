// The prompt: writes the prompt text, lets the viewer edit one line with the editing keys and
// returns it judged as one text answer, asking again after "Redo from start" when refused.
#pragma once

#include <string>
#include <string_view>

#include "console/line_echo.h"
#include "console/line_editor.h"
#include "console/text_console.h"
#include "keys/keystroke.h"

namespace bbs {

// Writes `prompt` at the cursor as it is (nothing after it) and reads lines from the keyboard
// until one is accepted; returns its answer, with the cursor at column 1 of the row after the
// line, hidden. Ctrl+C or Ctrl+Break ends the program after writing "*Break*"; redirected input
// that runs out ends it with "Input past end of file".
std::string input_line(TextConsole& console, std::string_view prompt);

// One attempt at the line: what is typed and where it stands on the page.
struct LineAttempt {
  LineEdit edit;
  LineOnScreen screen;
};

// What a keystroke leaves the attempt to.
enum class KeyOutcome {
  editing,   // the attempt goes on
  accepted,  // Enter: the line is complete as it stands
  broken,    // Ctrl+C or Ctrl+Break
};

// Acts on one keystroke of an attempt as the prompt does: edits the line and echoes it on the
// page, sounds the bell for a refused or unused key, switches the label line. A key that enters
// a character comes with `characters`, the group entered with it: its own byte first, then the
// characters typed ahead right behind it (kMaxCharacterGroup in all at most); for other keys
// `characters` is not used. Enter and the break change nothing but the insert mode: ending the
// attempt is the caller's part.
KeyOutcome act_on_key(TextConsole& console, LineAttempt& attempt, const Keystroke& key,
                      std::string_view characters);

}  // namespace bbs
