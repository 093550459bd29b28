// The check on the bytes sent to a terminal: the renderer's own sequences pass, anything that
// could act on the terminal in another way is caught.
#include "support/terminal_bytes.h"

#include <gtest/gtest.h>

#include <string>

namespace bbs {
namespace {

using testing::stray_byte_for;
using testing::stray_control_byte;

TEST(StrayControlByte, PassesTheRenderersOwnSequencesAndText) {
  for (std::string_view out : {
           std::string_view("\x1b[0m\x1b[2J\x1b[H"),
           std::string_view("\x1b[5;97;41m\x1b[38;2;170;85;0mA\x1b[19;35H\x1b[3G\x1b[2d"),
           std::string_view("\x1b[4A\x1b[B\x1b[12C\x1b[D\r\n\r"),
           std::string_view("\x1b[?25l\x1b[?25h\x1b[4 q\x1b[2 q\x1b[0 q"),
           std::string_view("\x1b[?1036s\x1b[?1036h\x1b[?1036r"),
           std::string_view("\xe2\x96\x91\xc3\x87\xc2\xa0 \xe2\x86\x90\xe2\x80\xa2"),  // ░Ç ←•
       }) {
    EXPECT_EQ(stray_control_byte(out), "") << ::testing::PrintToString(std::string(out));
  }
}

TEST(StrayControlByte, CatchesEveryOtherControl) {
  for (std::string_view out : {
           std::string_view("a\x07"),    // BEL
           std::string_view("a\0b", 3),  // NUL
           std::string_view("\x08"),     // BS
           std::string_view("\x7f"),     // DEL
           std::string_view("\x1b"
                            "c"),                 // RIS: a terminal reset
           std::string_view("\x1b]0;title\x07"),  // OSC: the window title
           std::string_view("\x1bP1$r\x1b\\"),    // DCS
           std::string_view("\x1b[6n"),           // a cursor position query
           std::string_view("\x1b[c"),            // a device attributes query
           std::string_view("\x1b[?1049h"),       // the alternate screen
           std::string_view("\x1b[1;10r"),        // a scroll region
           std::string_view("\x1b[3J"),           // the scrollback erased
           std::string_view("\x1b[?25;1h"),       // a private mode besides the cursor's
           std::string_view("\x1b[?1036l"),       // metaSendsEscape forced off
           std::string_view("\x1b[?25s"),         // a private mode saved besides 1036
           std::string_view("\x1b[3 q"),          // a cursor shape the renderer never sets
           std::string_view("\x1b[1;2;3H"),       // CUP with three parameters
           std::string_view("\x1b["),             // cut short
           std::string_view("\x9b"
                            "2J"),  // 8-bit CSI
           std::string_view("\xc2\x9b"
                            "2J"),        // CSI as UTF-8 (U+009B)
           std::string_view("\xc2\x85"),  // NEL as UTF-8
           std::string_view("\xe2\x96"),  // UTF-8 cut short
       }) {
    EXPECT_NE(stray_control_byte(out), "") << ::testing::PrintToString(std::string(out));
  }
}

// A BBS terminal is sent code page 437 bytes and the ANSI-BBS sequences alone.
TEST(StrayControlByte, ABbsTerminalGetsOnlyWhatItKnows) {
  constexpr TerminalProfile kBbs{.family = TerminalFamily::ansi_bbs,
                                 .characters = CharacterSet::cp437};
  for (std::string_view out : {
           std::string_view("\x1b[?7l\x1b[0m\x1b[2J\x1b[H\x1b[0;1;5;37;44m\xb0\xdb\x80\xfe A"),
           std::string_view("\x1b[19;35H\x1b[4A\x1b[B\x1b[12C\x1b[D\r\n\x1b[1m\x1b[31m\x1b[47m"),
           std::string_view("\x1b[?25l\x1b[?25h\x1b[?7h"),
       }) {
    EXPECT_EQ(stray_byte_for(out, kBbs), "") << ::testing::PrintToString(std::string(out));
  }
  for (std::string_view out : {
           std::string_view("\x1b[?1036h"),    // xterm's metaSendsEscape
           std::string_view("\x1b[4 q"),       // a cursor shape
           std::string_view("\x1b[5G"),        // CHA
           std::string_view("\x1b[3d"),        // VPA
           std::string_view("\x1b[91m"),       // a bright colour of its own
           std::string_view("\x1b[38;5;16m"),  // the 256-colour palette
           std::string_view("\x1b[25m"),       // blink off
           std::string_view("\x1b[22m"),       // bold off
           std::string_view("\xff"),           // the telnet command byte
           std::string_view("a\x07"),          // BEL
           std::string_view("\x7f"),           // DEL
       }) {
    EXPECT_NE(stray_byte_for(out, kBbs), "") << ::testing::PrintToString(std::string(out));
  }
}

}  // namespace
}  // namespace bbs
