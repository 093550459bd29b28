// What the console asks a host to show: the page, and the cursor with its place, visibility and
// shape.
#pragma once

#include "page/video_buffer.h"

namespace bbs {

enum class CursorShape { underline, lower_half };

struct ScreenRequest {
  const VideoBuffer* page = nullptr;
  int cursor_row = 1;     // 1 to 25
  int cursor_column = 1;  // 1 to 81; 81 is shown at column 80
  bool cursor_visible = false;
  CursorShape cursor_shape = CursorShape::underline;
};

}  // namespace bbs
