// The yardstick for the renderer's byte economy: a lower bound on the bytes an update from one
// page to another needs, counted run by run of changed cells.
#pragma once

#include <cstddef>

#include "page/video_buffer.h"
#include "render/cursor_moves.h"
#include "render/pen.h"
#include "render/screen_output.h"

namespace bbs {

// The bytes of an update from `before` to `after` on a terminal of `rows` x `columns` whose
// cursor and pen stand as given, counted as: for each run of changed cells on a row (within the
// terminal), the shortest cursor move to its first cell from where the previous run left the
// cursor, the glyph bytes of its cells, and the shortest SGR change wherever a cell's attribute
// differs from the pen. Unchanged cells count nothing; a renderer that writes a short gap of them
// again in place of a move may come in under this figure.
std::size_t update_lower_bound(const VideoBuffer& before, const VideoBuffer& after, ColourMode mode,
                               const CursorPlace& cursor, const Pen& pen, int rows = kRows,
                               int columns = kColumns);

// The same for a terminal of any profile: its glyph bytes, cursor moves and colours.
std::size_t update_lower_bound(const VideoBuffer& before, const VideoBuffer& after,
                               const TerminalProfile& profile, const CursorPlace& cursor,
                               const Pen& pen, int rows = kRows, int columns = kColumns);

// The same for an update from what `shown` records (page, cursor, pen and terminal size) to
// `after`; `shown` must hold a drawn page (valid).
std::size_t update_lower_bound(const TerminalShown& shown, const VideoBuffer& after,
                               ColourMode mode);
std::size_t update_lower_bound(const TerminalShown& shown, const VideoBuffer& after,
                               const TerminalProfile& profile);

}  // namespace bbs
