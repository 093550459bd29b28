// Which cells of the page the console has changed since the host was last shown it: per row the
// span of columns written, so the renderer compares those and not the whole page.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "page/video_buffer.h"

namespace bbs {

struct ChangedSpan {
  std::uint8_t first = kColumns + 1;  // the span is empty while first > last
  std::uint8_t last = 0;
  bool empty() const { return first > last; }
};

struct PageChanges {
  std::array<ChangedSpan, kRows> rows{};  // row 1 first
  int first_row = kRows + 1;              // rows with a span lie from first_row to last_row
  int last_row = 0;
};

// Counts columns `first` to `last` of `row` as changed.
inline void mark_changed(PageChanges& changes, int row, int first, int last) {
  ChangedSpan& span = changes.rows[static_cast<std::size_t>(row - 1)];
  span.first = static_cast<std::uint8_t>(std::min<int>(span.first, first));
  span.last = static_cast<std::uint8_t>(std::max<int>(span.last, last));
  changes.first_row = std::min(changes.first_row, row);
  changes.last_row = std::max(changes.last_row, row);
}

inline void mark_all_changed(PageChanges& changes) {
  for (ChangedSpan& span : changes.rows) span = ChangedSpan{1, kColumns};
  changes.first_row = 1;
  changes.last_row = kRows;
}

// The exact spans that take `before` to `after`, cell by cell (for the checks that compare the
// renderer told them with the renderer comparing everything).
inline PageChanges changes_between(const VideoBuffer& before, const VideoBuffer& after) {
  PageChanges changes;
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      if (!(before.at(row, column) == after.at(row, column))) {
        mark_changed(changes, row, column, column);
      }
    }
  }
  return changes;
}

}  // namespace bbs
