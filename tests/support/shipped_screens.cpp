#include "support/shipped_screens.h"

#include <string_view>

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

// The credit lines as a caller reads them, written out rather than taken from the show's own
// constants, so a change to those fails here.
constexpr std::string_view kCredits1 = "Ghost Meadow BBS advertisement";
constexpr std::string_view kCredits2 = "Call (555) 014-2288 - SysOp: Wolfhammer";

bool shows_credits(const EmulatedTerminal& screen) {
  return screen.text_at(1, 1, static_cast<int>(kCredits1.size())) == kCredits1 &&
         screen.text_at(2, 1, static_cast<int>(kCredits2.size())) == kCredits2;
}

}  // namespace bbs::testing
