/*
 * Turns a terminal type into a profile by its prefix, and a character set's name into its value;
 * both lower-case their input first, so the strings compared against must be lower case.
 */
#include "terminal/terminal_profile.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace bbs {
namespace {

// The starts of the terminal types of the xterm family, in lower case.
constexpr std::string_view kXtermFamilyTypes[] = {
    "xterm",     "screen", "tmux", "rxvt",    "linux",   "vt",    "putty",
    "alacritty", "kitty",  "foot", "wezterm", "konsole", "gnome",
};

std::string lower_case(std::string_view text) {
  std::string lower(text);
  // Taken as unsigned char because std::tolower is undefined for negative values, which bytes from
  // 0x80 up are where char is signed.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

}  // namespace

TerminalProfile profile_for_terminal_type(std::string_view terminal_type,
                                          std::optional<CharacterSet> forced) {
  const std::string type = lower_case(terminal_type);
  // "VT100" becomes "vt100" and matches "vt"; "ansi" or an empty type matches no entry.
  const bool xterm_family =
      std::any_of(std::begin(kXtermFamilyTypes), std::end(kXtermFamilyTypes),
                  [&type](std::string_view start) { return type.starts_with(start); });
  TerminalProfile profile;
  if (xterm_family) {
    profile = TerminalProfile{
        .family = TerminalFamily::xterm,
        .characters = CharacterSet::utf8,
        .colours = type.find("256color") != std::string::npos ? ColourMode::palette256
                                                              : ColourMode::ansi16,
    };
  } else {
    profile = TerminalProfile{
        .family = TerminalFamily::ansi_bbs,
        .characters = CharacterSet::cp437,
        .colours = ColourMode::ansi16,
    };
  }
  // Applied last and to the character set alone: "syncterm" forced to utf8 stays ansi_bbs with 16
  // colours.
  if (forced) profile.characters = *forced;
  return profile;
}

std::optional<CharacterSet> character_set_named(std::string_view name) {
  const std::string lower = lower_case(name);
  if (lower == "cp437") return CharacterSet::cp437;
  if (lower == "utf8") return CharacterSet::utf8;
  // The match is exact, so "utf-8" with its hyphen ends here too.
  return std::nullopt;
}

}  // namespace bbs
