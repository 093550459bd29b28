// The choice of a caller's terminal profile from its terminal type and the sysop's --charset.
#include "render/terminal_profile.h"

#include <gtest/gtest.h>

#include <optional>

namespace bbs {
namespace {

// What each kind of terminal can take: a BBS terminal may wrap at once whatever it is told and
// erases in its defaults; SyncTERM honours autowrap off and erases in the pen's background, an
// Avatar emulation takes cursor positions only with both numbers; xterm's kin and DEC terminals
// never scroll from their last cell and erase in the pen's background, xterm's kin with ECH.
constexpr TerminalProfile kBbs{.family = TerminalFamily::ansi_bbs,
                               .characters = CharacterSet::cp437,
                               .colours = ColourMode::ansi16};
constexpr TerminalProfile kSyncterm{.family = TerminalFamily::ansi_bbs,
                                    .characters = CharacterSet::cp437,
                                    .writes_bottom_right = true,
                                    .erases_in_pen = true,
                                    .bright_background_mode = true};
constexpr TerminalProfile kAvatar{.family = TerminalFamily::ansi_bbs,
                                  .characters = CharacterSet::cp437,
                                  .positions_in_full = true};
constexpr TerminalProfile kXterm16{.colours = ColourMode::ansi16,
                                   .writes_bottom_right = true,
                                   .erases_in_pen = true,
                                   .erases_characters = true};
constexpr TerminalProfile kXterm256{.colours = ColourMode::palette256,
                                    .writes_bottom_right = true,
                                    .erases_in_pen = true,
                                    .erases_characters = true};
constexpr TerminalProfile kLinux{.bright_as_bold = true,
                                 .writes_bottom_right = true,
                                 .erases_in_pen = true,
                                 .erases_characters = true};
constexpr TerminalProfile kDec{.family = TerminalFamily::dec,
                               .characters = CharacterSet::dec_graphics,
                               .writes_bottom_right = true,
                               .erases_in_pen = true};

TEST(TerminalProfile, TheTerminalTypeChoosesTheFamily) {
  const struct {
    const char* type;
    TerminalProfile profile;
  } cases[] = {
      // BBS terminals, and every type not known to be xterm's kin: the board default.
      {"ansi", kBbs},
      {"ANSI-BBS", kBbs},
      {"pcansi", kBbs},
      {"pc3", kBbs},
      {"cp437", kBbs},
      {"syncterm", kSyncterm},
      {"SyncTERM", kSyncterm},
      {"avatar", kAvatar},
      {"AVATAR", kAvatar},
      {"cterm", kBbs},
      {"netrunner", kBbs},
      {"mtelnet", kBbs},
      {"qodem", kBbs},
      {"", kBbs},
      {"unknown", kBbs},
      {"dumb", TerminalProfile{.family = TerminalFamily::dumb}},  // plain lines
      {"DUMB", TerminalProfile{.family = TerminalFamily::dumb}},
      {"dumber", kBbs},
      {"ansi-256color", kBbs},  // a BBS terminal gets the 16 colours whatever its name says
      {"myxterm", kBbs},        // xterm's kin by the start of the name only
      // xterm and its kin, in UTF-8, 256 colours where the type says so.
      {"xterm", kXterm16},
      {"XTERM", kXterm16},
      {"xterm-256color", kXterm256},
      {"XTERM-256COLOR", kXterm256},
      {"xterm-kitty", kXterm16},
      {"screen", kXterm16},
      {"screen.xterm-256color", kXterm256},
      {"tmux-256color", kXterm256},
      {"rxvt-unicode-256color", kXterm256},
      {"linux", kLinux},  // bright as bold: the Linux console may lack 90-97
      {"linux-16color", kLinux},
      {"vte", kXterm16},
      {"vte-256color", kXterm256},
      // DEC terminals.
      {"vt100", kDec},
      {"VT102", kDec},
      {"vt220", kDec},
      {"VT320", kDec},
      {"vt420", kDec},
      {"vt510", kDec},
      {"dec-vt100", kDec},
      {"dec-vt220", kDec},
      {"vt52", kBbs},  // not in the list: unknown
      {"putty", kXterm16},
      {"alacritty", kXterm16},
      {"kitty", kXterm16},
      {"foot", kXterm16},
      {"wezterm", kXterm16},
      {"konsole-256color", kXterm256},
      {"gnome-256color", kXterm256},
      {"xterm-direct", kXterm16},  // true colour is never taken from a type
  };
  for (const auto& c : cases) {
    EXPECT_EQ(profile_for_terminal_type(c.type), c.profile) << "\"" << c.type << "\"";
  }
}

// A local terminal's type is read by the same lists, but a type none of them names is an xterm
// kin: a local terminal is almost always a UTF-8 emulator.
TEST(TerminalProfile, ALocalTerminalOfUnknownTypeIsAnXtermKin) {
  const struct {
    const char* type;
    TerminalProfile profile;
  } cases[] = {
      {"", kXterm16},        {"unknown", kXterm16},
      {"myxterm", kXterm16}, {"syncterm", kSyncterm},
      {"ansi-bbs", kBbs},    {"pc3", kBbs},
      {"vt100", kDec},       {"dec-vt320", kDec},
      {"linux", kLinux},     {"xterm-256color", kXterm256},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(profile_for_terminal_type(c.type, std::nullopt, UnknownType::xterm_kin), c.profile)
        << "\"" << c.type << "\"";
  }
}

constexpr TerminalProfile with_characters(TerminalProfile profile, CharacterSet characters) {
  profile.characters = characters;
  return profile;
}

// --charset forces the character set; the family, its keys and its colours stay the type's.
TEST(TerminalProfile, TheCharsetOptionForcesTheCharacterSet) {
  const struct {
    const char* type;
    std::optional<CharacterSet> forced;
    TerminalProfile profile;
  } cases[] = {
      {"syncterm", CharacterSet::utf8, with_characters(kSyncterm, CharacterSet::utf8)},
      {"", CharacterSet::cp437, kBbs},
      {"xterm-256color", CharacterSet::cp437, with_characters(kXterm256, CharacterSet::cp437)},
      {"linux", CharacterSet::utf8, kLinux},
      {"vt220", CharacterSet::utf8, with_characters(kDec, CharacterSet::utf8)},
      {"ansi", std::nullopt, kBbs},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(profile_for_terminal_type(c.type, c.forced), c.profile) << c.type;
  }
  EXPECT_EQ(character_set_named("cp437"), CharacterSet::cp437);
  EXPECT_EQ(character_set_named("CP437"), CharacterSet::cp437);
  EXPECT_EQ(character_set_named("utf8"), CharacterSet::utf8);
  EXPECT_EQ(character_set_named("UTF8"), CharacterSet::utf8);
  for (const char* name : {"", "latin1", "cp4370", "utf"}) {
    EXPECT_EQ(character_set_named(name), std::nullopt) << name;
  }
}

}  // namespace
}  // namespace bbs
