#include "update_cost.h"

#include <gtest/gtest.h>

namespace bbs {
namespace {

TEST(UpdateLowerBound, CountsMovesGlyphsAndPenChangesRunByRun) {
  VideoBuffer before;  // blanks in 0x07
  VideoBuffer after = before;
  after.at(3, 5) = Cell{'A', 0x07};
  after.at(3, 6) = Cell{'B', 0x07};
  after.at(3, 10) = Cell{0x82, 0x0F};  // é, two bytes of UTF-8
  after.at(3, 80) = Cell{'x', 0x0F};
  after.at(4, 1) = Cell{'y', 0x0F};
  const CursorPlace home{.known = true, .row = 1, .column = 1};
  const Pen grey{.known = true, .attribute = 0x07};

  EXPECT_EQ(update_lower_bound(before, before, ColourMode::ansi16, home, grey), 0u);
  // (3,5): CSI 3;5H = 6, "AB" = 2. (3,10): CSI 3C = 4, CSI 97m = 5, é = 2.
  // (3,80): CSI 70C = 5, "x" = 1, then waiting to wrap. (4,1): CSI 4H = 4, "y" = 1.
  EXPECT_EQ(update_lower_bound(before, after, ColourMode::ansi16, home, grey), 30u);
  // From an unknown cursor and pen the first run needs a CUP and a full SGR: CSI 0;37;40m.
  EXPECT_EQ(update_lower_bound(before, after, ColourMode::ansi16, CursorPlace{}, Pen{}), 40u);
  // The terminal's bottom-right cell is never written, and counts nothing.
  VideoBuffer corner = before;
  corner.at(kRows, kColumns) = Cell{'z', 0x07};
  EXPECT_EQ(update_lower_bound(before, corner, ColourMode::ansi16, home, grey), 0u);
  // Only the part of the page on a 3-row, 60-column terminal counts: the first two changes.
  EXPECT_EQ(update_lower_bound(before, after, ColourMode::ansi16, home, grey, 3, 60), 19u);
}

}  // namespace
}  // namespace bbs
