/*
 * Plays the script once for each terminal kind through the program's renderer and totals the bytes
 * made beside the strict lower bound for the same pages. The renderer's state, the bound's state
 * and the previous page pass from one update to the next, so the updates must be taken in playing
 * order; each kind starts with fresh ones.
 */
#include "page_bytes.h"

#include <algorithm>
#include <optional>

#include "lower_bound.h"
#include "render/screen_output.h"

namespace bbs::bench {
namespace {

struct Kind {
  const char* name;
  const char* type;
  ColourMode colours;
};

constexpr Kind kKinds[] = {
    {"xterm 16 colours", "xterm", ColourMode::ansi16},
    {"xterm 256 colours", "xterm", ColourMode::palette256},
    {"xterm true colour", "xterm", ColourMode::truecolor},
    {"ansi-bbs", "ansi-bbs", ColourMode::ansi16},
    {"syncterm", "syncterm", ColourMode::ansi16},
    {"vt100", "vt100", ColourMode::ansi16},
    {"linux", "linux", ColourMode::ansi16},
};

}  // namespace

std::vector<PageBytes> page_bytes_by_family(const ShowScript& script) {
  std::vector<PageBytes> table;
  for (const Kind& kind : kKinds) {
    TerminalProfile profile = profile_for_terminal_type(kind.type);
    // The xterm kinds look up the same type, so this override is what sets their rows apart.
    profile.colours = kind.colours;
    PageBytes row{.family = kind.name};
    const auto fixed = static_cast<long long>(take_over_sequence(profile.family).size() +
                                              give_back_sequence(profile.family, 3, 1).size());
    // Counted in full on both sides, so the gap between show and bound comes from the updates
    // alone.
    row.show = fixed;
    row.show_bound = fixed;
    TerminalShown shown;
    BoundState state;
    std::optional<VideoBuffer> before;
    for (const ShowUpdate& update : script.updates) {
      std::string bytes;
      render_update(shown, screen_request(update), profile, bytes);
      const long long bound = strict_lower_bound(before, update.page, profile, state);
      before = update.page;
      const auto size = static_cast<long long>(bytes.size());
      row.show += size;
      row.show_bound += bound;
      if (update.kind == UpdateKind::picture) {
        row.first_page = size;
        row.first_page_bound = bound;
      } else if (update.kind == UpdateKind::credits) {
        row.credits = size;
        row.credits_bound = bound;
      } else if (update.kind == UpdateKind::frame) {
        // Frames keep their maximum, while the picture and credits rows hold the last update of
        // their kind.
        row.largest_scroll_frame = std::max(row.largest_scroll_frame, size);
      }
    }
    table.push_back(row);
  }
  return table;
}

}  // namespace bbs::bench
