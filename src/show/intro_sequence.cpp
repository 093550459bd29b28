#include "show/intro_sequence.h"

#include "console/program_end.h"
#include "console/screen_image.h"
#include "show/marquee.h"

namespace bbs {

void play_show(TextConsole& console, Pacer& pacer) {
  // The show: the picture with the marquee over it.
  clear_screen(console);
  load_memory_image(console, kScreenImageName, 0);
  set_foreground(console, 7);
  locate(console, 19, 62);
  print_line(console, "");
  pause(console, pacer, kOpeningPause);
  play_marquee(console, pacer);

  // The prompt's answer given, a last pause.
  pause(console, pacer, kClosingPause);

  // The credits.
  clear_screen(console);
  set_foreground(console, 15);
  print_line(console, kCreditLine1);
  set_foreground(console, 15);
  print_line(console, kCreditLine2);
}

void intro_sequence(TextConsole& console, Pacer& pacer) {
  play_show(console, pacer);
  end_program(console);
}

}  // namespace bbs
