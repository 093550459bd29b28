// What the console asks a host to show: the page, and the cursor with its place, visibility and
// shape, and which cells have changed.
#pragma once

#include <array>

#include "page/page_changes.h"
#include "page/rgb.h"
#include "page/video_buffer.h"

namespace bbs {

enum class CursorShape { underline, lower_half };

struct ScreenRequest {
  const VideoBuffer* page = nullptr;
  int cursor_row = 1;     // 1 to 25
  int cursor_column = 1;  // 1 to 81; 81 is shown at column 80
  bool cursor_visible = false;
  CursorShape cursor_shape = CursorShape::underline;
  // The cells changed since the host was last shown the page: the others are as it was then.
  // None: any cell may have changed.
  const PageChanges* changes = nullptr;
  // Attribute bit 7 is a bright background, not blink (iCE colours), where the terminal can show
  // one; elsewhere it blinks.
  bool bright_backgrounds = false;
  // The page's own 16 colours, for a terminal that takes true colour; none: the text-mode ones.
  const std::array<Rgb, 16>* palette = nullptr;
};

}  // namespace bbs
