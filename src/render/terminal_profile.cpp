/*
 * Turns a reported terminal type into a profile in layers, each able to override the one before.
 * The name is lowered once and matched to a family, whose capability row supplies the defaults;
 * traits of single types are then laid over them, and a forced character set comes last. No type
 * is refused, and no state is kept between calls.
 */
#include "render/terminal_profile.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "render/terminal_families.h"

namespace bbs {
namespace {

// The types of DEC terminals, and the start of terminfo's names for them, in lower case.
constexpr std::string_view kDecTypes[] = {"vt100", "vt102", "vt220", "vt320", "vt420", "vt510"};
constexpr std::string_view kDecTypeStart = "dec-vt";

// The types BBS terminals report (over telnet, and as TERM over SSH), in lower case.
constexpr std::string_view kBbsTypes[] = {"syncterm", "ansi",  "ansi-bbs", "pcansi",
                                          "pc3",      "cp437", "avatar"};

// The starts of the terminal types of the xterm family, in lower case.
constexpr std::string_view kXtermFamilyTypes[] = {
    "xterm",     "screen", "tmux", "rxvt",    "linux",   "vte",   "putty",
    "alacritty", "kitty",  "foot", "wezterm", "konsole", "gnome",
};

std::string lower_case(std::string_view text) {
  std::string lower(text);
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // byte from 0x80 up would be as a signed char.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

bool listed(std::string_view type, std::span<const std::string_view> names) {
  return std::find(names.begin(), names.end(), type) != names.end();
}

// Expects `type` already in lower case. DEC and BBS names must match whole, save for the dec-vt
// prefix, while xterm kin match by their start: "xterm-256color" is xterm, but "vt100-am" is in no
// list and falls to `unknown`, as does an empty type.
TerminalFamily family_of_type(const std::string& type, UnknownType unknown) {
  if (listed(type, kDecTypes) || type.starts_with(kDecTypeStart)) return TerminalFamily::dec;
  if (listed(type, kBbsTypes)) return TerminalFamily::ansi_bbs;
  if (type == "dumb") return TerminalFamily::dumb;
  const bool xterm_kin =
      std::any_of(std::begin(kXtermFamilyTypes), std::end(kXtermFamilyTypes),
                  [&type](std::string_view start) { return type.starts_with(start); });
  if (xterm_kin || unknown == UnknownType::xterm_kin) return TerminalFamily::xterm;
  return TerminalFamily::ansi_bbs;
}

}  // namespace

TerminalProfile profile_for_terminal_type(std::string_view terminal_type,
                                          const std::optional<CharacterSet>& forced,
                                          UnknownType unknown) {
  const std::string type = lower_case(terminal_type);
  const FamilyCapabilities& family = capabilities_of(family_of_type(type, unknown));
  TerminalProfile profile{.family = family.family,
                          .characters = family.characters,
                          .writes_bottom_right = family.writes_bottom_right,
                          .erases_in_pen = family.erases_in_pen,
                          .erases_characters = family.erases_characters};
  // SyncTERM honours autowrap off, and erases in the pen's background.
  if (type == "syncterm") {
    profile.writes_bottom_right = true;
    profile.erases_in_pen = true;
  }
  profile.positions_in_full = type == "avatar";
  if (family.colour_modes) {
    // A 256-colour type skips the bold fallback: "linux" gets bright_as_bold, "linux-256color"
    // gets the palette instead.
    if (type.find("256color") != std::string::npos) {
      profile.colours = ColourMode::palette256;
    } else {
      profile.bright_as_bold = type.starts_with("linux");
    }
  }
  profile.bright_background_mode = type == "syncterm";
  // Only the character set changes here; the family, and so its sequences and keys, stays as the
  // type chose it.
  if (forced) profile.characters = *forced;
  return profile;
}

std::optional<CharacterSet> character_set_named(std::string_view name) {
  const std::string lower = lower_case(name);
  if (lower == "cp437") return CharacterSet::cp437;
  if (lower == "utf8") return CharacterSet::utf8;
  // Any other spelling, "utf-8" included, gives no value.
  return std::nullopt;
}

}  // namespace bbs
