// The families' rows. Sequences named here (CSI = ESC [):
//   CSI ? 1036 s / h / r   metaSendsEscape saved and set at take-over, restored at give-back
//                          (xterm: Alt keys then arrive as an Esc prefix)
//   CSI ? 7 l / h          autowrap off at take-over, on at give-back
//   CSI ? 25 h             the cursor shown at give-back
//   CSI 0 m, CSI 0 SP q    default colours, the user's default cursor shape at give-back
// Erases: xterm's kin (the Linux console among them) erase in the pen's background and know ECH,
// as do DEC terminals' emulations (a VT100 has no background but black, and no ECH); BBS
// terminals are sent erases only in their defaults, light grey on black, since not every one
// erases in the pen's background (SyncTERM does: its type says so).
#include "render/terminal_families.h"

#include <array>

namespace bbs {
namespace {

// SyncTERM's keys that differ from xterm's: End CSI K, PgUp CSI V, PgDn CSI U, Insert CSI @.
constexpr LetteredKey kSyncTermLetteredKeys[] = {
    {'K', Key::end}, {'V', Key::page_up}, {'U', Key::page_down}, {'@', Key::insert}};

constexpr FamilyKeys kXtermKeys{.byte_127_is_delete = false, .lettered = {}};

constexpr std::array<FamilyCapabilities, 4> kFamilies = {{
    {
        .family = TerminalFamily::xterm,
        .name = "xterm",
        .characters = CharacterSet::utf8,
        .column_and_row_moves = true,
        .colour_modes = true,
        .erases_in_pen = true,
        .erases_characters = true,
        .defaults_look = -1,
        .writes_bottom_right = true,
        .cursor_shapes = true,
        .plain_lines = false,
        // metaSendsEscape saved as the user had it, then set; after a give-back never received
        // the value saved is still the user's, so it is only set again.
        .take_over = "\x1b[?1036s\x1b[?1036h",
        .take_over_again = "\x1b[?1036h",
        .give_back_reset = "\x1b[0m\x1b[0 q",
        .give_back_modes = "\x1b[?25h\x1b[?1036r",
        .keys = kXtermKeys,
    },
    {
        .family = TerminalFamily::ansi_bbs,
        .name = "ansi_bbs",
        .characters = CharacterSet::cp437,
        .column_and_row_moves = false,
        .colour_modes = false,
        .erases_in_pen = false,
        .erases_characters = false,
        .defaults_look = 0x07,
        .writes_bottom_right = false,
        .cursor_shapes = false,
        .plain_lines = false,
        // Some of these terminals print a sequence they do not know: only autowrap and the
        // cursor's visibility are ever sent as modes.
        .take_over = "\x1b[?7l",
        .take_over_again = "\x1b[?7l",
        .give_back_reset = "\x1b[0m",
        .give_back_modes = "\x1b[?25h\x1b[?7h",
        .keys = {.byte_127_is_delete = true, .lettered = kSyncTermLetteredKeys},
    },
    {
        .family = TerminalFamily::dec,
        .name = "dec",
        .characters = CharacterSet::dec_graphics,
        .column_and_row_moves = false,
        .colour_modes = false,
        .erases_in_pen = true,
        .erases_characters = false,
        .defaults_look = -1,
        .writes_bottom_right = true,
        .cursor_shapes = false,
        .plain_lines = false,
        // DECAWM and DECTCEM are the only private modes a VT100 or VT220 knows.
        .take_over = "\x1b[?7l",
        .take_over_again = "\x1b[?7l",
        .give_back_reset = "\x1b[0m",
        .give_back_modes = "\x1b[?25h\x1b[?7h",
        .keys = kXtermKeys,
    },
    {
        .family = TerminalFamily::dumb,
        .name = "dumb",
        .characters = CharacterSet::utf8,  // printable ASCII alone, in fact
        .column_and_row_moves = false,
        .colour_modes = false,
        .erases_in_pen = false,
        .erases_characters = false,
        .defaults_look = -1,
        .writes_bottom_right = false,
        .cursor_shapes = false,
        .plain_lines = true,
        .take_over = "",
        .take_over_again = "",
        .give_back_reset = "",
        .give_back_modes = "",
        .keys = kXtermKeys,
    },
}};

// The rows stand in the order of the families, so a family's row is found by its number.
constexpr bool rows_in_family_order() {
  for (std::size_t i = 0; i < kFamilies.size(); ++i) {
    if (static_cast<std::size_t>(kFamilies[i].family) != i) return false;
  }
  return true;
}
static_assert(rows_in_family_order());

}  // namespace

const FamilyCapabilities& capabilities_of(TerminalFamily family) {
  const auto row = static_cast<std::size_t>(family);
  return row < kFamilies.size() ? kFamilies[row] : kFamilies[0];
}

std::span<const FamilyCapabilities> terminal_families() {
  return kFamilies;
}

}  // namespace bbs
