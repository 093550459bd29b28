#include "support/marquee_pages.h"

#include <algorithm>
#include <string>

#include "render/glyphs.h"
#include "show/marquee.h"

namespace bbs::testing {
namespace {

// The text of the window's first `width` columns.
std::string window_text(const VideoBuffer& page, int width) {
  std::string text;
  for (int column = kWindowLeftColumn; column < kWindowLeftColumn + width; ++column) {
    text += utf8(glyph_code_point(page.at(kMarqueeRow, column).character));
  }
  return text;
}

}  // namespace

VideoBuffer page_during_frame(const VideoBuffer& picture, int index) {
  VideoBuffer page = picture;
  const MarqueeFrame& frame = marquee_frames()[static_cast<std::size_t>(index)];
  for (std::size_t i = 0; i < frame.text.size(); ++i) {
    page.at(kMarqueeRow, frame.start_column + static_cast<int>(i)) =
        Cell{static_cast<std::uint8_t>(frame.text[i]), 0x07};
  }
  return page;
}

int frame_on_screen(const EmulatedTerminal& screen, const VideoBuffer& picture) {
  // A terminal narrower than the page shows the window's left part only; one too short for the
  // window's row shows none of it.
  const int width = std::min(kWindowRightColumn, screen.columns()) - kWindowLeftColumn + 1;
  // A terminal 24 rows high (at least 80 wide) shows the picture one row up.
  const int row =
      screen.rows() == kRows - 1 && screen.columns() >= kColumns ? kMarqueeRow - 1 : kMarqueeRow;
  if (screen.rows() < row || width <= 0) return -1;
  const std::string shown = screen.text_at(row, kWindowLeftColumn, width);
  int found = -1;
  for (int index = 0; index < kMarqueeFrameCount; ++index) {
    if (window_text(page_during_frame(picture, index), width) == shown) {
      if (found >= 0) return -1;  // two frames alike: cannot say which
      found = index;
    }
  }
  return found;
}

bool shows_a_marquee_frame(const EmulatedTerminal& screen, const VideoBuffer& picture) {
  const int index = frame_on_screen(screen, picture);
  return index >= 0 && screen.difference_from(page_during_frame(picture, index)).empty();
}

}  // namespace bbs::testing
