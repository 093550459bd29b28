#include "support/shipped_screens.h"

#include "show/intro_sequence.h"
#include "support/marquee_pages.h"
#include "support/show_directory.h"

namespace bbs::testing {

bool shows_picture(const EmulatedTerminal& screen) {
  static const VideoBuffer picture = shipped_picture_page();
  return screen.difference_from(picture).empty();
}

bool shows_marquee(const EmulatedTerminal& screen) {
  static const VideoBuffer picture = shipped_picture_page();
  return shows_a_marquee_frame(screen, picture);
}

bool shows_credits(const EmulatedTerminal& screen) {
  return screen.text_at(1, 1, static_cast<int>(kCreditLine1.size())) == kCreditLine1 &&
         screen.text_at(2, 1, static_cast<int>(kCreditLine2.size())) == kCreditLine2;
}

}  // namespace bbs::testing
