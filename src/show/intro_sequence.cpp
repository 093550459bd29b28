#include "show/intro_sequence.h"

#include "console/line_input.h"
#include "console/program_end.h"
#include "console/screen_image.h"
#include "show/marquee.h"

namespace bbs {

std::string answer_text;

void play_show(TextConsole& console, Pacer& pacer) {
  // The show: the picture with the marquee over it.
  clear_screen(console);
  load_memory_image(console, kScreenImageName, 0);
  set_foreground(console, kLightGrey);
  locate(console, kPromptRow, kOpeningCursorColumn);
  print_line(console, "");
  pause(console, pacer, kOpeningPause);
  play_marquee(console, pacer);

  // The prompt, in bright white on row 19; once it is answered, a last pause.
  set_foreground(console, kBrightWhite);
  locate(console, kPromptRow, kPromptColumn);
  answer_text = input_line(console, kPrompt);
  pause(console, pacer, kClosingPause);

  // The credits.
  clear_screen(console);
  set_foreground(console, kBrightWhite);
  print_line(console, kCreditLine1);
  set_foreground(console, kBrightWhite);  // again, though it already is: the timeline has both
  print_line(console, kCreditLine2);
}

namespace {

// Prints `text` as lines broken at blanks, each shorter than a row, so that a terminal of plain
// lines never breaks a word (nor wraps a full row onto an empty line of its own).
void print_broken_at_blanks(TextConsole& console, std::string_view text) {
  constexpr std::size_t kLongest = kColumns - 1;
  while (!text.empty()) {
    std::size_t end = text.size();
    if (end > kLongest) {
      end = text.rfind(' ', kLongest);
      if (end == std::string_view::npos || end == 0) end = kLongest;  // a word longer than a row
    }
    print_line(console, text.substr(0, end));
    text.remove_prefix(end);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  }
}

}  // namespace

void play_plain_show(TextConsole& console, Pacer& pacer) {
  clear_screen(console);
  set_foreground(console, kLightGrey);
  print_broken_at_blanks(console, kMarqueeMessage);
  pause(console, pacer, kOpeningPause);
  answer_text = input_line(console, kPrompt);
  pause(console, pacer, kClosingPause);
  clear_screen(console);
  print_line(console, kCreditLine1);
  print_line(console, kCreditLine2);
}

void play_timeline(TextConsole& console, Pacer& pacer) {
  if (console.plain_lines) {
    play_plain_show(console, pacer);
  } else {
    play_show(console, pacer);
  }
}

void intro_sequence(TextConsole& console, Pacer& pacer) {
  play_timeline(console, pacer);
  end_program(console);
}

}  // namespace bbs
