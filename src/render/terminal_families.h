// What each family of terminals can do, as data: one row per family, which the renderer, the
// pen and the cursor moves consult instead of asking which family they serve (as terminfo's
// capabilities are consulted). A new family is a new row.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "keys/keystroke.h"
#include "render/terminal_profile.h"

namespace bbs {

// A key a family's terminals send as CSI and one final byte where xterm's send another
// sequence (SyncTERM's End is CSI K, where xterm's CSI K is no key).
struct LetteredKey {
  std::uint8_t final;
  Key key;
};

// What a family's terminals send for their keys where it differs from xterm's, as data for the
// key decoder.
struct FamilyKeys {
  // Byte 127 is Delete, Backspace being byte 8 alone; otherwise both bytes are Backspace.
  bool byte_127_is_delete;
  // Keys sent as CSI and a final byte: with no parameter, or with xterm's 1;m modifier form.
  std::span<const LetteredKey> lettered;
};

struct FamilyCapabilities {
  TerminalFamily family;
  std::string_view name;
  // Characters: the set the family's glyphs go in unless the sysop forces another.
  CharacterSet characters;
  // Moves: CUP, CUU, CUD, CUF, CUB, CR and LF on every terminal; CHA (CSI n G) and VPA (CSI n d)
  // only where this is true.
  bool column_and_row_moves;
  // Colours: false where the family knows only SGR 30-37 and 40-47 with bold, a bright
  // foreground then sent as bold and bold, blink and reverse video ended only by a reset,
  // whatever the profile's colour mode asks for.
  bool colour_modes;
  // Erases: ED and EL on every terminal; whether they fill with the pen's background, and whether
  // every terminal of the family knows ECH, as the profile has them (TerminalProfile). Where
  // erases leave the terminal's defaults, `defaults_look` is the page attribute a blank in them
  // shows as (-1: not known, the user's own colours).
  bool erases_in_pen;
  bool erases_characters;
  int defaults_look;
  // Whether writing the bottom-right cell cannot scroll (TerminalProfile::writes_bottom_right).
  bool writes_bottom_right;
  // Private modes and shapes: the cursor's shape (DECSCUSR) where true; DECTCEM everywhere.
  bool cursor_shapes;
  // The page is not drawn at all but printed as plain lines (render/plain_lines), and the show
  // is played as lines: no escape byte is ever sent.
  bool plain_lines;
  // How the family is taken over: sent at each take-over, and at a take-over after a give-back
  // the terminal never received (it took nothing in time).
  std::string_view take_over;
  std::string_view take_over_again;
  // How it is given back: `give_back_reset`, the cursor placed, then `give_back_modes`.
  std::string_view give_back_reset;
  std::string_view give_back_modes;
  // Keys: where they differ from xterm's.
  FamilyKeys keys;
};

// The row of a family.
const FamilyCapabilities& capabilities_of(TerminalFamily family);

// Every row, for the checks that run over each family.
std::span<const FamilyCapabilities> terminal_families();

}  // namespace bbs
