#include "show/intro_sequence.h"

#include "console/line_input.h"
#include "console/program_end.h"
#include "console/screen_image.h"
#include "show/marquee.h"

namespace bbs {

std::string answer_text;

namespace {

// The picture fills the cleared page in one update: the built-in's screen image read now (a
// failure ends the program through the error report), an ad file's art as it was read, with its
// bright backgrounds and its own colours.
void draw_picture(TextConsole& console, const AdPicture& picture) {
  if (!picture.art) {
    load_memory_image(console, picture.screen_image, 0);
    return;
  }
  console.bright_backgrounds = picture.art->bright_backgrounds;
  console.palette = picture.art->palette;
  console.page() = picture.art->cells;
  present(console);
}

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

// The credit lines from row 1; the 24th without a new line, which would scroll the first away.
void print_credits(TextConsole& console, const AdCredits& credits) {
  for (std::size_t i = 0; i < credits.lines.size(); ++i) {
    set_foreground(console, credits.colour);
    if (i + 1 < static_cast<std::size_t>(kScrollRows)) {
      print_line(console, credits.lines[i]);
    } else {
      write_plain(console, credits.lines[i]);
    }
  }
}

}  // namespace

void play_show(TextConsole& console, Pacer& pacer, const Advertisement& ad) {
  // The marquee's frames are ready before the first one is drawn.
  const MarqueeTable marquee(ad.marquee);

  // The show: the picture with the marquee over it.
  clear_screen(console);
  draw_picture(console, ad.picture);
  set_foreground(console, ad.marquee.colour);
  if (ad.prompt.row < kScrollRows) {
    locate(console, ad.prompt.row, kOpeningCursorColumn);
    print_line(console, "");
  }
  pause(console, pacer, pause_count_for(ad.pauses.opening_ms));
  play_marquee(console, pacer, marquee);

  // The prompt on its row; once it is answered, a last pause.
  set_foreground(console, ad.prompt.colour);
  locate(console, ad.prompt.row, ad.prompt.column);
  answer_text = input_line(console, ad.prompt.text);
  pause(console, pacer, pause_count_for(ad.pauses.closing_ms));

  // The credits, in the text-mode colours whatever the picture's were. Each line sets its colour
  // again, though it already is set: the timeline has both.
  clear_screen(console);
  console.bright_backgrounds = false;
  console.palette.reset();
  print_credits(console, ad.credits);
}

void play_plain_show(TextConsole& console, Pacer& pacer, const Advertisement& ad) {
  clear_screen(console);
  set_foreground(console, ad.marquee.colour);
  for (const std::string& line : ad.picture.plain_lines) print_line(console, line);
  print_broken_at_blanks(console, ad.marquee.message);
  pause(console, pacer, pause_count_for(ad.pauses.opening_ms));
  answer_text = input_line(console, ad.prompt.text);
  pause(console, pacer, pause_count_for(ad.pauses.closing_ms));
  clear_screen(console);
  for (const std::string& line : ad.credits.lines) print_line(console, line);
}

void play_timeline(TextConsole& console, Pacer& pacer, const Advertisement& ad) {
  if (console.plain_lines) {
    play_plain_show(console, pacer, ad);
  } else {
    play_show(console, pacer, ad);
  }
}

void intro_sequence(TextConsole& console, Pacer& pacer, const Advertisement& ad) {
  play_timeline(console, pacer, ad);
  end_program(console);
}

}  // namespace bbs
