#include "telnet/telnet_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace bbs {
namespace {

using namespace std::string_literals;

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Telnet's bytes, for readable cases.
const std::string IAC = "\xff", SB = "\xfa", SE = "\xf0", WILL = "\xfb", WONT = "\xfc", DO = "\xfd",
                  DONT = "\xfe", NOP = "\xf1", GA = "\xf9";
const std::string ECHO_ = "\x01", SGA = "\x03", BINARY = "\x00"s, TTYPE = "\x18", NAWS = "\x1f";

std::string window_size(int columns, int rows) {
  std::string sb = IAC + SB + NAWS;
  for (const int value : {columns >> 8, columns & 0xFF, rows >> 8, rows & 0xFF}) {
    sb += static_cast<char>(value);
    if (value == 0xFF) sb += IAC;  // a 255 in the size is doubled
  }
  return sb + IAC + SE;
}

std::string terminal_type_is(std::string_view name) {
  return IAC + SB + TTYPE + "\x00"s + std::string(name) + IAC + SE;
}

// Everything a BBS terminal answers to the offers, as it would send it.
std::string bbs_terminal_answers() {
  return IAC + DO + ECHO_ + IAC + DO + SGA + IAC + DO + BINARY + IAC + WILL + BINARY + IAC + WILL +
         NAWS + window_size(80, 25) + IAC + WILL + TTYPE + terminal_type_is("syncterm");
}

TEST(TelnetProtocol, OffersTheOptionsAtConnect) {
  TelnetProtocol protocol;
  telnet_open(protocol);
  EXPECT_EQ(protocol.to_send, IAC + WILL + ECHO_ + IAC + WILL + SGA + IAC + WILL + BINARY + IAC +
                                  DO + BINARY + IAC + DO + NAWS + IAC + DO + TTYPE);
  EXPECT_FALSE(telnet_negotiation_settled(protocol));
}

TEST(TelnetProtocol, AsksForTheTerminalTypeOnceTheCallerAgrees) {
  TelnetProtocol protocol;
  telnet_open(protocol);
  protocol.to_send.clear();
  telnet_receive(protocol, as_bytes(IAC + WILL + TTYPE));
  EXPECT_EQ(protocol.to_send, IAC + SB + TTYPE + "\x01" + IAC + SE);
  protocol.to_send.clear();
  telnet_receive(protocol, as_bytes(terminal_type_is("SyncTERM") + IAC + WILL + TTYPE));
  EXPECT_EQ(protocol.terminal_type, "SyncTERM");
  EXPECT_EQ(protocol.to_send, "") << "the name is never sent back, nor asked for twice";
}

struct AnswerCase {
  const char* what;
  std::string answers;
  bool settled;
  int rows, columns;
  const char* terminal_type;
};

TEST(TelnetProtocol, SettlesOnceEveryOfferIsAnswered) {
  const AnswerCase cases[] = {
      {"a BBS terminal", bbs_terminal_answers(), true, 25, 80, "syncterm"},
      {"no answer at all", "", false, 25, 80, ""},
      {"all refused",
       IAC + DONT + ECHO_ + IAC + DONT + SGA + IAC + DONT + BINARY + IAC + WONT + BINARY + IAC +
           WONT + NAWS + IAC + WONT + TTYPE,
       true, 25, 80, ""},
      {"agrees to a size and sends none",
       IAC + DO + ECHO_ + IAC + DO + SGA + IAC + DO + BINARY + IAC + WILL + BINARY + IAC + WILL +
           NAWS + IAC + WONT + TTYPE,
       false, 25, 80, ""},
      {"a large window",
       IAC + DO + ECHO_ + IAC + DO + SGA + IAC + DO + BINARY + IAC + WILL + BINARY + IAC + WILL +
           NAWS + window_size(132, 50) + IAC + WONT + TTYPE,
       true, 50, 132, ""},
  };
  for (const AnswerCase& c : cases) {
    TelnetProtocol protocol;
    telnet_open(protocol);
    telnet_receive(protocol, as_bytes(c.answers));
    EXPECT_EQ(telnet_negotiation_settled(protocol), c.settled) << c.what;
    EXPECT_EQ(protocol.rows, c.rows) << c.what;
    EXPECT_EQ(protocol.columns, c.columns) << c.what;
    EXPECT_EQ(protocol.terminal_type, c.terminal_type) << c.what;
    EXPECT_EQ(protocol.keys, "") << c.what;
  }
}

struct KeysCase {
  const char* what;
  std::string received;
  std::string keys;
};

// Each case is fed whole, then split at every byte, then a byte at a time: the keys must not
// depend on where reads end.
TEST(TelnetProtocol, KeysAreWhatRemainsWhereverCommandsFallAndReadsEnd) {
  const KeysCase cases[] = {
      {"plain keys", "abc\x1b[A", "abc\x1b[A"},
      {"enter as CR NUL", "a\r\0b"s, "a\rb"},
      {"enter as CR LF", "a\r\nb", "a\rb"},
      {"enter as a lone CR", "a\rb", "a\rb"},
      {"two enters", "\r\r\n\r\0"s, "\r\r\r"},
      {"a lone LF is Ctrl+J", "a\nb\n", "a\nb\n"},
      {"IAC IAC is 255", "a" + IAC + IAC + "b",
       "a\xff"
       "b"},
      {"commands between keys", "a" + IAC + NOP + "b" + IAC + GA + IAC + DO + ECHO_ + "c", "abc"},
      {"a command between CR and LF", "\r" + IAC + NOP + "\n", "\r"},
      {"a subnegotiation between keys", "a" + window_size(100, 40) + "b", "ab"},
      {"255 inside a subnegotiation", "a" + window_size(255, 255) + "b", "ab"},
      {"a terminal type between keys", "x" + terminal_type_is("ansi-bbs") + "y", "xy"},
      {"an unknown option's subnegotiation", "a" + IAC + SB + "\x2a" + "hello" + IAC + SE + "b",
       "ab"},
      {"a subnegotiation too long to take in",
       "a" + IAC + SB + TTYPE + "\x00"s + std::string(kMaxSubnegotiation + 1, 'v') + IAC + SE + "b",
       "ab"},
      {"a subnegotiation longer than the parser's buffer",
       "a" + IAC + SB + "\x2a" + std::string(20000, 'v') + IAC + IAC + "w" + IAC + SE + "b", "ab"},
      {"compression asked for by the caller, never offered",
       "a" + IAC + SB + "\x56" + IAC + SE + "bcd", "abcd"},
  };
  for (const KeysCase& c : cases) {
    {
      TelnetProtocol protocol;
      telnet_receive(protocol, as_bytes(c.received));
      EXPECT_EQ(protocol.keys, c.keys) << c.what << ", in one read";
    }
    // Splitting the long cases at every byte would take long; their boundaries matter most.
    for (std::size_t split = 1; split < c.received.size() && split < 64; ++split) {
      TelnetProtocol protocol;
      const std::string_view all(c.received);
      telnet_receive(protocol, as_bytes(all.substr(0, split)));
      telnet_receive(protocol, as_bytes(all.substr(split)));
      EXPECT_EQ(protocol.keys, c.keys) << c.what << ", split after byte " << split;
    }
    TelnetProtocol protocol;
    for (const char byte : c.received)
      telnet_receive(protocol, as_bytes(std::string_view(&byte, 1)));
    EXPECT_EQ(protocol.keys, c.keys) << c.what << ", a byte at a time";
  }
}

TEST(TelnetProtocol, WindowSizesTakeEveryValueAndZeroMeansNotKnown) {
  struct SizeCase {
    int columns, rows;
    int expected_columns, expected_rows;
    bool changed;
  };
  const SizeCase cases[] = {
      {80, 25, 80, 25, false}, {132, 43, 132, 43, true},           {0, 0, 80, 25, false},
      {0, 50, 80, 50, true},   {65535, 65535, 65535, 65535, true}, {1, 1, 1, 1, true},
  };
  for (const SizeCase& c : cases) {
    TelnetProtocol protocol;
    telnet_receive(protocol, as_bytes(IAC + WILL + NAWS + window_size(c.columns, c.rows)));
    EXPECT_EQ(protocol.columns, c.expected_columns) << c.columns << "x" << c.rows;
    EXPECT_EQ(protocol.rows, c.expected_rows) << c.columns << "x" << c.rows;
    EXPECT_EQ(protocol.size_changed, c.changed) << c.columns << "x" << c.rows;
    EXPECT_EQ(protocol.window_size, Answer::yes);
  }
  TelnetProtocol protocol;
  telnet_receive(protocol, as_bytes(IAC + SB + NAWS + "\x00\x50\x00"s + IAC + SE));
  EXPECT_EQ(protocol.window_size, Answer::awaited) << "a size of three bytes is no size";
}

TEST(TelnetProtocol, ShowBytesGoOutWith255Doubled) {
  TelnetProtocol protocol;
  telnet_send_show(protocol,
                   "a\xff\xff"
                   "b\r\n\x00"s);
  EXPECT_EQ(protocol.to_send,
            "a\xff\xff\xff\xff"
            "b\r\n\x00"s);
}

}  // namespace
}  // namespace bbs
