// The report line of every error number, written out here rather than taken from the program's
// table: the message, the module name field and the location.
#include <gtest/gtest.h>

#include "console/program_end.h"

namespace bbs {
namespace {

// The unlisted numbers include close neighbours of listed ones, 6 between 5 and 7, 55 after 54 and
// 76 after 75, so a lookup by range or nearest match would fail.
TEST(ErrorReportLine, EveryNumberWithItsMessageAndEveryOtherAsUnprintable) {
  struct Case {
    int error_number;
    const char* line;
  };
  // The three blanks after the module name belong to the expected text; closing them up breaks
  // every row.
  const Case cases[] = {
      {5, "Illegal function call in module QT-RM5   at address 1F2E:0052"},
      {7, "Out of memory in module QT-RM5   at address 1F2E:0052"},
      {53, "File not found in module QT-RM5   at address 1F2E:0052"},
      {54, "Bad file mode in module QT-RM5   at address 1F2E:0052"},
      {57, "Device I/O error in module QT-RM5   at address 1F2E:0052"},
      {62, "Input past end of file in module QT-RM5   at address 1F2E:0052"},
      {64, "Bad file name in module QT-RM5   at address 1F2E:0052"},
      {68, "Device unavailable in module QT-RM5   at address 1F2E:0052"},
      {70, "Permission denied in module QT-RM5   at address 1F2E:0052"},
      {71, "Disk not ready in module QT-RM5   at address 1F2E:0052"},
      {72, "Disk-media error in module QT-RM5   at address 1F2E:0052"},
      {75, "Path/File access error in module QT-RM5   at address 1F2E:0052"},
      {0, "Unprintable error in module QT-RM5   at address 1F2E:0052"},
      {6, "Unprintable error in module QT-RM5   at address 1F2E:0052"},
      {55, "Unprintable error in module QT-RM5   at address 1F2E:0052"},
      {76, "Unprintable error in module QT-RM5   at address 1F2E:0052"},
  };
  for (const Case& c : cases) {
    // The second argument is the same for each row and shows up as the four hexadecimal digits
    // after the colon: 0x52 becomes 0052.
    EXPECT_EQ(error_report_line(c.error_number, 0x52), c.line) << c.error_number;
  }
}

}  // namespace
}  // namespace bbs
