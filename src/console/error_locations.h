// Where in the program a failure happened, as the error report shows it: the module name, a
// fixed code segment and the offset of the failing step.
#pragma once

#include <string_view>

namespace bbs {

// The module name field of the error report: "QT-RM5" and two blanks.
inline constexpr std::string_view kModuleName = "QT-RM5  ";

// The first group of every location. The program has one code segment, so it never changes.
inline constexpr int kCodeSegment = 0x1F2E;

// The second group: the failing step's position in the timeline.
inline constexpr int kLocationTakeOver = 0x0010;  // the keyboard switched to raw input
inline constexpr int kLocationImageLoad = 0x0052;
inline constexpr int kLocationSetForeground = 0x0058;
inline constexpr int kLocationLocate = 0x0061;
inline constexpr int kLocationLineInput = 0x00B4;

}  // namespace bbs
