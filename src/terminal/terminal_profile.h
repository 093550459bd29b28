// The kind of terminal the show is played on: which sequences it knows and what its keys send
// (its family), how the page's character bytes reach it (its character set), and how colours are
// sent. The renderer and the key decoder take one; a terminal type string chooses it.
#pragma once

#include <optional>
#include <string_view>

namespace bbs {

// How colours are sent: the text-mode palette exactly, the nearest of the 256-colour palette, or
// the 16 ANSI colours.
enum class ColourMode { ansi16, palette256, truecolor };

enum class TerminalFamily : unsigned char {
  // xterm and the terminals that follow it (VTE, konsole, tmux, the Linux console, ...): the
  // VT/xterm sequences, a cursor shape, metaSendsEscape, and xterm's keys.
  xterm,
  // BBS terminals (SyncTERM and its kin, ANSI-BBS): the cursor moves, erase and SGR of ANSI.SYS,
  // cursor shown or hidden and autowrap as their only private modes, and SyncTERM's keys.
  ansi_bbs,
};

enum class CharacterSet : unsigned char {
  utf8,   // each cell as the UTF-8 of its code page 437 glyph; typed characters in UTF-8
  cp437,  // each cell as its code page 437 byte; typed bytes 0x80-0xFF are code page 437
};

struct TerminalProfile {
  TerminalFamily family = TerminalFamily::xterm;
  CharacterSet characters = CharacterSet::utf8;
  ColourMode colours = ColourMode::ansi16;  // a BBS terminal gets the 16 colours whatever this says
  friend bool operator==(const TerminalProfile&, const TerminalProfile&) = default;
};

// The profile for a terminal type as a telnet caller reports it (empty: none reported), compared
// without regard to case. Types starting with xterm, screen, tmux, rxvt, linux, vt, putty,
// alacritty, kitty, foot, wezterm, konsole or gnome are the xterm family in UTF-8, with the
// 256-colour palette where the type contains "256color" and the 16 colours otherwise (a type
// never tells of true colour). Every other type, none included, is a BBS terminal: the ANSI-BBS
// family in code page 437 with the 16 colours. `forced` replaces the character set the type
// would choose.
TerminalProfile profile_for_terminal_type(std::string_view terminal_type,
                                          std::optional<CharacterSet> forced = std::nullopt);

// The character set a `--charset` value names: "cp437" or "utf8", without regard to case.
std::optional<CharacterSet> character_set_named(std::string_view name);

}  // namespace bbs
