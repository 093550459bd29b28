// The colour text page: 25 rows of 80 cells, each a code page 437 character byte followed by an
// attribute byte, and the hidden pages of display memory that follow it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace bbs {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;
inline constexpr int kScrollRows = 24;  // rows 1 to 24 scroll; row 25 never does
inline constexpr std::size_t kPageBytes = kRows * kColumns * 2;  // 4000

// One character cell. Attribute bits 0-3: foreground, 4-6: background, 7: blink.
struct Cell {
  std::uint8_t character = ' ';
  std::uint8_t attribute = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};
static_assert(sizeof(Cell) == 2, "a cell is two bytes of display memory");

inline constexpr int foreground_of(std::uint8_t attribute) {
  return attribute & 0x0F;
}
inline constexpr int background_of(std::uint8_t attribute) {
  return (attribute >> 4) & 0x07;
}
inline constexpr bool blinks(std::uint8_t attribute) {
  return (attribute & 0x80) != 0;
}

// The visible page, row-major from the top-left corner. Rows and columns count from 1.
struct VideoBuffer {
  std::array<Cell, kRows * kColumns> cells{};

  Cell& at(int row, int column) { return cells[(row - 1) * kColumns + (column - 1)]; }
  const Cell& at(int row, int column) const { return cells[(row - 1) * kColumns + (column - 1)]; }
  friend bool operator==(const VideoBuffer&, const VideoBuffer&) = default;
};
static_assert(sizeof(VideoBuffer) == kPageBytes);

// Display memory: 32 KiB, the visible page first and the hidden pages after it. A screen image
// longer than one page spills into the hidden pages and is never shown.
inline constexpr std::size_t kDisplayMemoryBytes = 32 * 1024;

struct DisplayMemory {
  VideoBuffer page;
  std::array<std::uint8_t, kDisplayMemoryBytes - kPageBytes> hidden_pages{};
};

}  // namespace bbs
