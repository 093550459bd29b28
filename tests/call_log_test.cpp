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

TEST(CallLog, WhatTheCallerNamedCannotWriteIntoTheLog) {
  struct Case {
    std::string terminal_type;
    const char* shown;
  };
  const Case cases[] = {
      {"", "(none)"},
      {"XTERM-256COLOR", "XTERM-256COLOR"},
      {"ansi\r\nfake line\x1b[2J"s, "ansi\\x0d\\x0afake\\x20line\\x1b[2J"},
      {"a\\b\0c"s, "a\\x5cb\\x00c"},
      {"\xff\xfe", "\\xff\\xfe"},
      {std::string(50, 'x'), "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx..."},
  };
  for (const Case& c : cases) {
    const std::string line =
        call_log_line({"", c.terminal_type, 25, 80, "caller gone (hung up)", {}, {}, {}, {}});
    EXPECT_EQ(line, std::string("call from unknown, terminal ") + c.shown +
                        ", 80x25, caller gone (hung up), 0.000 s");
    for (const char byte : line) EXPECT_TRUE(byte >= 0x20 && byte < 0x7F) << line;
  }
}

TEST(CallLog, DoorCallNamesTheNodeTheUserAndTheAdEscapedAsTheTerminalType) {
  CallRecord record{
      "127.0.0.1 40022",   "",          25, 80, "show ended", std::chrono::milliseconds(21'000), 3,
      "Ada\x1b[2J Caller", "my board\n"};
  EXPECT_EQ(call_log_line(record),
            "call from 127.0.0.1 40022, node 3, user Ada\\x1b[2J\\x20Caller, ad my\\x20board\\x0a, "
            "terminal (none), 80x25, show ended, 21.000 s");
  record.user = std::string(50, 'u');
  EXPECT_NE(call_log_line(record).find(", user " + std::string(40, 'u') + "..., ad "),
            std::string::npos);
}

}  // namespace
}  // namespace bbs
