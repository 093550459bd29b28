#include "host/call_log.h"

#include <gtest/gtest.h>

#include <string>

namespace bbs {
namespace {

using namespace std::string_literals;

TEST(CallLog, OneLineWithWhoWhatSizeEndingAndLength) {
  const CallRecord record{"127.0.0.1 40022",
                          "syncterm",
                          25,
                          80,
                          "show ended",
                          std::chrono::milliseconds(19'204),
                          {},
                          {},
                          {}};
  EXPECT_EQ(call_log_line(record),
            "call from 127.0.0.1 40022, terminal syncterm, 80x25, show ended, 19.204 s");
}

// What a caller named (a terminal type over telnet, a user's name in a door's drop file), or an
// ad's file, goes into
// the line printable: what could end the line, start a line of its own, act on the reader's
// terminal or pass for an escape is written as \xhh; a blank is a blank.
TEST(CallLog, WhatTheCallerNamedCannotForgeOrBreakTheLine) {
  struct Case {
    std::string named;
    const char* shown;
  };
  const Case cases[] = {
      {"XTERM-256COLOR", "XTERM-256COLOR"},
      {"Ada Lovelace", "Ada Lovelace"},
      {"ansi\r\nfake line\x1b[2J"s, "ansi\\x0d\\x0afake line\\x1b[2J"},
      {"tab\there\x7f"s, "tab\\x09here\\x7f"},
      {"a\\b\0c"s, "a\\x5cb\\x00c"},
      {"Zo\xc3\xab \xff\xfe", "Zo\\xc3\\xab \\xff\\xfe"},
      {"\xc2\x9b[2J", "\\xc2\\x9b[2J"},  // a C1 control in UTF-8
      {std::string(50, 'x'), "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx..."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.named));
    const std::string as_terminal =
        call_log_line({"", c.named, 25, 80, "caller gone (hung up)", {}, {}, {}, {}});
    EXPECT_EQ(as_terminal, std::string("call from unknown, terminal ") + c.shown +
                               ", 80x25, caller gone (hung up), 0.000 s");
    const std::string as_user = call_log_line({"127.0.0.1 40022",
                                               "",
                                               25,
                                               80,
                                               "show ended",
                                               std::chrono::milliseconds(21'000),
                                               3,
                                               c.named,
                                               {}});
    EXPECT_EQ(as_user, std::string("call from 127.0.0.1 40022, node 3, user ") + c.shown +
                           ", terminal (none), 80x25, show ended, 21.000 s");
    // An ad's name comes from a file the sysop named, shown the same way.
    const std::string as_ad = call_log_line({"127.0.0.1 40022", "", 25, 80, "show ended",
                                             std::chrono::milliseconds(21'000), 3, "Ada", c.named});
    EXPECT_EQ(as_ad, std::string("call from 127.0.0.1 40022, node 3, user Ada, ad ") + c.shown +
                         ", terminal (none), 80x25, show ended, 21.000 s");
    for (const std::string& line : {as_terminal, as_user, as_ad}) {
      for (const char byte : line) EXPECT_TRUE(byte >= 0x20 && byte < 0x7F) << line;
    }
  }
}

TEST(CallLog, NoTerminalTypeAndNoUserAreSaidSo) {
  EXPECT_EQ(call_log_line({"", "", 24, 80, "show ended", std::chrono::milliseconds(5), {}, {}, {}}),
            "call from unknown, terminal (none), 80x24, show ended, 0.005 s");
}

}  // namespace
}  // namespace bbs
