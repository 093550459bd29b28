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
  // DEC terminals (VT100, VT220 and their emulations): 7-bit sequences only, what a VT100 knows
  // and DECTCEM, line drawing through the DEC Special Graphics set, and xterm's (VT) keys.
  dec,
  // Terminals that take no escape sequence ("dumb"): the show as plain lines of text.
  dumb,
};

enum class CharacterSet : unsigned char {
  utf8,   // each cell as the UTF-8 of its code page 437 glyph; typed characters in UTF-8
  cp437,  // each cell as its code page 437 byte; typed bytes 0x80-0xFF are code page 437
  // each cell as 7-bit ASCII, or a DEC Special Graphics character (ESC ( 0 ... ESC ( B), or a
  // space in reverse video, whichever comes closest to its glyph
  dec_graphics,
};

struct TerminalProfile {
  TerminalFamily family = TerminalFamily::xterm;
  CharacterSet characters = CharacterSet::utf8;
  // A family that knows only the 8 colours with bright as bold gets that whatever this says.
  ColourMode colours = ColourMode::ansi16;
  // With the 16 colours: a bright foreground as bold (SGR 1 with 30-37) rather than 90-97, for a
  // terminal that may lack 90-97 (the Linux console and its emulations).
  bool bright_as_bold = false;
  // What the terminal does that the renderer may use, from its family's row and its type; each
  // false in a profile not made from a type, which never uses it.
  // Writing the terminal's bottom-right cell cannot scroll it: with autowrap off the cursor stays
  // in the last column. False for types that may wrap at once whatever they are told: the cell
  // is then left the erase's blank.
  bool writes_bottom_right = false;
  // An erase (ED, EL, ECH) fills the cells with the pen's background; where false it leaves them
  // in the terminal's defaults, and an erase is sent only where those look like the page's blank.
  bool erases_in_pen = false;
  // ECH (CSI n X), which every terminal of the type knows.
  bool erases_characters = false;
  // A CUP always carries both its numbers: an Avatar emulation loses one with its row alone.
  bool positions_in_full = false;
  // SyncTERM's bright-background mode (CSI ? 33 h): while it is set the terminal shows the blink
  // attribute as a bright background, so a page with bright backgrounds is shown exactly.
  bool bright_background_mode = false;
  friend bool operator==(const TerminalProfile&, const TerminalProfile&) = default;
};

// How a host reads an unknown terminal type: a telnet caller's is a BBS terminal (the board
// default), a local terminal's an xterm kin (a local terminal is almost always a UTF-8 emulator).
enum class UnknownType : unsigned char { bbs_terminal, xterm_kin };

// The profile for a terminal type (empty: none reported), compared without regard to case:
// - the DEC family for vt100, vt102, vt220, vt320, vt420, vt510 and those starting dec-vt, with
//   their 7-bit character set;
// - a BBS terminal (ANSI-BBS, code page 437) for syncterm, ansi, ansi-bbs, pcansi, pc3, cp437 and
//   avatar: syncterm honours autowrap off, erases in the pen's background and has its
//   bright-background mode, the others may wrap at once, and avatar's cursor positions carry
//   both numbers;
// - plain lines for dumb;
// - the xterm family in UTF-8 for types starting xterm, screen, tmux, rxvt, linux, putty,
//   alacritty, kitty, foot, wezterm, konsole, gnome or vte, with the 256-colour palette where the
//   type contains "256color" (a type never tells of true colour), the 16 colours otherwise, with
//   bright as bold for linux (the Linux console, and emulations of it, may lack 90-97);
// - any other type as `unknown` says.
// `forced` replaces the character set the type would choose. It is taken by reference: an empty
// optional's value byte is never set, and passed in a register with its flag, the optimised test
// of the flag (a shift of both bytes) reads to valgrind as a use of that unset byte, which then
// taints every glyph looked up by the profile's character set.
TerminalProfile profile_for_terminal_type(std::string_view terminal_type,
                                          const std::optional<CharacterSet>& forced = std::nullopt,
                                          UnknownType unknown = UnknownType::bbs_terminal);

// The character set a `--charset` value names: "cp437" or "utf8", without regard to case.
std::optional<CharacterSet> character_set_named(std::string_view name);

}  // namespace bbs
