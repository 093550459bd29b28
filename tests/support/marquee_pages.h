// The page as the marquee leaves it, frame by frame, and which frame a terminal shows.
#pragma once

#include "page/video_buffer.h"
#include "support/vterm_screen.h"

namespace bbs::testing {

// The page as it stands while frame `index` (0-based) is up: the picture with the frame's text
// written light grey on black.
VideoBuffer page_during_frame(const VideoBuffer& picture, int index);

// Which frame the terminal's window shows (the part of it that fits on the terminal), or -1
// when it shows none of them or cannot tell.
int frame_on_screen(const EmulatedTerminal& screen, const VideoBuffer& picture);

// Whether the terminal shows exactly the page of some frame over `picture`, every cell of the
// page that fits on the terminal compared.
bool shows_a_marquee_frame(const EmulatedTerminal& screen, const VideoBuffer& picture);

}  // namespace bbs::testing
