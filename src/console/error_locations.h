// Where in the program a failure happened, as the error report shows it: a fixed code segment
// and the offset of the failing step.
#pragma once

namespace bbs {

// The first group of every location. The program has one code segment, so it never changes.
inline constexpr int kCodeSegment = 0x1F2E;

// The second group: the failing step's position in the timeline.
inline constexpr int kLocationImageLoad = 0x0052;
inline constexpr int kLocationSetForeground = 0x0058;
inline constexpr int kLocationLocate = 0x0061;
inline constexpr int kLocationLineInput = 0x00B4;

}  // namespace bbs
