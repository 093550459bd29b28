/*
 * Drives the telnet protocol state in memory, without a socket, and compares what each call leaves
 * in its fields. telnet_open queues the offers in to_send; telnet_receive takes the caller's
 * bytes, appends replies to to_send and keypresses to keys, and records the window size and
 * terminal type. State carries over from one call to the next, so cases start from a fresh
 * TelnetProtocol, and to_send is cleared or trimmed where only later replies matter. Expected
 * bytes are built from the same named strings as the input, so a mistake in a constant would show
 * on both sides.
 */
#include "telnet/telnet_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace bbs {
namespace {

using namespace std::string_literals;

// A view of the text's own memory, not a copy. A temporary string passed here lives until the end
// of the full expression, long enough for the telnet_receive call around it, but the span must not
// be kept in a variable beyond that.
std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Telnet's bytes, for readable cases.
const std::string IAC = "\xff", SB = "\xfa", SE = "\xf0", WILL = "\xfb", WONT = "\xfc", DO = "\xfd",
                  DONT = "\xfe", NOP = "\xf1", GA = "\xf9";
// BINARY needs the s suffix: built from a plain literal the string would stop at the NUL and be
// empty, and the option byte would vanish from the sequences joined from it.
const std::string ECHO_ = "\x01", SGA = "\x03", BINARY = "\x00"s, TTYPE = "\x18", NAWS = "\x1f";

// Builds a whole size subnegotiation, high byte first, for sizes from 0 to 65535: 80 by 25 gives
// the bytes 0, 80, 0, 25 between the opening and IAC SE.
std::string window_size(int columns, int rows) {
  std::string sb = IAC + SB + NAWS;
  for (const int value : {columns >> 8, columns & 0xFF, rows >> 8, rows & 0xFF}) {
    sb += static_cast<char>(value);
    // A single 255 would be read as the start of a command. For 255 by 255 the body becomes 0,
    // 255, 255, 0, 255, 255, which is six bytes on the wire for a size of four.
    if (value == 0xFF) sb += IAC;  // a 255 in the size is doubled
  }
  return sb + IAC + SE;
}

std::string terminal_type_is(std::string_view name) {
  // The zero byte marks a name being given, where the request for it carries a 1; its s suffix
  // keeps it from being lost as an empty string. The name is put in as it stands, so a test
  // wanting a 255 in it must double it itself.
  return IAC + SB + TTYPE + "\x00"s + std::string(name) + IAC + SE;
}

// Everything a BBS terminal answers to the offers, as it would send it.
std::string bbs_terminal_answers() {
  // Follows the order of the six offers, with the size and the name sent straight after the
  // agreement to each, before any request for the name could have been read.
  return IAC + DO + ECHO_ + IAC + DO + SGA + IAC + DO + BINARY + IAC + WILL + BINARY + IAC + WILL +
         NAWS + window_size(80, 25) + IAC + WILL + TTYPE + terminal_type_is("syncterm");
}

// Feeds `received` to a freshly opened protocol in one read, split in two at each of its first
// 64 bytes (splitting the long cases everywhere would take long; their boundaries matter most)
// and a byte at a time, and hands each protocol to `check` with how it was fed: what it takes
// in must not depend on where reads end.
template <typename Check>
void in_every_way_of_reading(std::string_view received, Check check) {
  {
    TelnetProtocol protocol;
    telnet_open(protocol);
    telnet_receive(protocol, as_bytes(received));
    check(protocol, "in one read");
  }
  // Both halves hold at least one byte, so four bytes are split after 1, 2 and 3, and a single
  // byte not at all. The protocol is made anew for each split, since one left over would carry its
  // options and keys into the next.
  for (std::size_t split = 1; split < received.size() && split < 64; ++split) {
    TelnetProtocol protocol;
    telnet_open(protocol);
    telnet_receive(protocol, as_bytes(received.substr(0, split)));
    telnet_receive(protocol, as_bytes(received.substr(split)));
    check(protocol, "split after byte " + std::to_string(split));
  }
  TelnetProtocol protocol;
  telnet_open(protocol);
  for (const char& byte : received) telnet_receive(protocol, as_bytes(std::string_view(&byte, 1)));
  check(protocol, "a byte at a time");
}

std::string times(int count, std::string_view bytes) {
  std::string repeated;
  for (int i = 0; i < count; ++i) repeated += bytes;
  return repeated;
}

TEST(TelnetProtocol, OffersTheOptionsAtConnect) {
  TelnetProtocol protocol;
  telnet_open(protocol);
  // Six offers of three bytes each. The subnegotiation test cuts exactly these 18 bytes off the
  // front of to_send, so an offer added or removed here changes that count too.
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
  // The second WILL TTYPE asks for a state the option is already in, so it draws neither a DO nor
  // another request for the name.
  telnet_receive(protocol, as_bytes(terminal_type_is("SyncTERM") + IAC + WILL + TTYPE));
  EXPECT_EQ(protocol.terminal_type, "SyncTERM");
  EXPECT_EQ(protocol.to_send, "") << "the name is never sent back, nor asked for twice";
}

// Rows come before columns here, the reverse of window_size and of SubnegotiationCase; the cases
// are filled in by position, so a swap would compile unnoticed.
struct AnswerCase {
  const char* what;
  std::string answers;
  bool settled;
  int rows, columns;
  const char* terminal_type;
};

// A refusal counts as an answer and leaves the size at 80 by 25 and the type empty. Agreeing to
// send a size does not settle that offer by itself: the size must arrive as well.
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
    // Negotiation bytes must not leak into what the caller is taken to have typed.
    EXPECT_EQ(protocol.keys, "") << c.what;
  }
}

// The strings are std::string rather than const char* because some cases hold NUL bytes, which a C
// string would end at.
struct KeysCase {
  const char* what;
  std::string received;
  std::string keys;
};

TEST(TelnetProtocol, KeysAreWhatRemainsWhereverCommandsFallAndReadsEnd) {
  // CR gives one enter, and a NUL or LF after it is swallowed, even across a command or the end of
  // a read. So CR CR LF CR NUL gives three enters, while an LF with no CR before it stays a key.
  // Literals are broken after \xff where a b follows, as b is a hex digit and would be taken into
  // the escape.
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
    in_every_way_of_reading(c.received,
                            [&](const TelnetProtocol& protocol, const std::string& how) {
                              EXPECT_EQ(protocol.keys, c.keys) << c.what << ", " << how;
                            });
  }
}

struct SubnegotiationCase {
  const char* what;
  std::string received;  // after the offers
  std::string answers;   // what is sent for it
  int columns, rows;
  std::string terminal_type;
};

// Only a whole window size or terminal type is taken in. A subnegotiation of another option,
// compression's above all (which a parser may act on), one cut short and one too long leave
// what follows them read as ever.
TEST(TelnetProtocol, OnlyWholeSizesAndTerminalTypesAreTakenInAndNothingElseStopsTheReading) {
  // Put after a subnegotiation that must be ignored, it shows that reading goes on: WILL TTYPE
  // draws the request for the name, WILL NAWS draws nothing as it agrees to an offer, and the size
  // becomes 100 by 30.
  const std::string then_type_and_size =
      IAC + WILL + TTYPE + IAC + WILL + NAWS + window_size(100, 30);
  const std::string ask_type = IAC + SB + TTYPE + "\x01" + IAC + SE;
  // The zero byte before the name counts towards the limit, so a name of kMaxSubnegotiation - 1
  // bytes fills it exactly and one more n goes over.
  const std::string longest_name(kMaxSubnegotiation - 1, 'n');
  // The first size cut short has all four bytes of 100 by 30, but IAC WILL comes where IAC SE
  // should: the size stays 80 by 25 and the WILL is still obeyed. Some cases send a size or name
  // with no WILL before it, and it is taken in all the same.
  const SubnegotiationCase cases[] = {
      {"compression, its first protocol", IAC + SB + "\x55" + IAC + SE + then_type_and_size,
       ask_type, 100, 30, ""},
      {"compression, its second protocol", IAC + SB + "\x56" + IAC + SE + then_type_and_size,
       ask_type, 100, 30, ""},
      {"compression, its third protocol", IAC + SB + "\x57" + IAC + SE + then_type_and_size,
       ask_type, 100, 30, ""},
      {"compression with a body",
       IAC + SB + "\x56" + "x" + IAC + IAC + IAC + SE + then_type_and_size, ask_type, 100, 30, ""},
      {"an unknown option's", IAC + SB + "\x2a" + "hello" + IAC + SE + then_type_and_size, ask_type,
       100, 30, ""},
      {"a 255 in the terminal type", terminal_type_is("a" + IAC + IAC + "b") + window_size(100, 30),
       "", 100, 30,
       "a\xff"
       "b"},
      {"the longest terminal type taken in", terminal_type_is(longest_name), "", 80, 25,
       longest_name},
      {"one byte longer, dropped whole",
       terminal_type_is(longest_name + "n") + then_type_and_size + terminal_type_is("ansi"),
       ask_type, 100, 30, "ansi"},
      {"longer than the parser's buffer",
       terminal_type_is(std::string(20000, 'v')) + then_type_and_size, ask_type, 100, 30, ""},
      {"a size cut short by a command, which counts",
       IAC + SB + NAWS + "\x00\x64\x00\x1e"s + IAC + WILL + TTYPE + terminal_type_is("ansi"),
       ask_type, 80, 25, "ansi"},
      {"a size cut short by a subnegotiation, which counts",
       IAC + SB + NAWS + "\x00\x64"s + window_size(132, 50), "", 132, 50, ""},
  };
  for (const SubnegotiationCase& c : cases) {
    in_every_way_of_reading(c.received, [&](TelnetProtocol& protocol, const std::string& how) {
      // The helper leaves the offers in to_send, so they are removed here, which is why this check
      // takes the protocol by non-const reference.
      protocol.to_send.erase(0, 6 * 3);  // the six offers
      EXPECT_EQ(protocol.to_send, c.answers) << c.what << ", " << how;
      EXPECT_EQ(protocol.columns, c.columns) << c.what << ", " << how;
      EXPECT_EQ(protocol.rows, c.rows) << c.what << ", " << how;
      EXPECT_EQ(protocol.terminal_type, c.terminal_type) << c.what << ", " << how;
      EXPECT_EQ(protocol.keys, "") << c.what << ", " << how;
    });
  }
}

struct RequestCase {
  const char* what;
  bool agreed_first;    // the caller has agreed to every offer before the requests
  std::string request;  // sent 100 times
  std::string answers;  // what the 100 cost
};

// Option negotiation without loops: a request for the state an option is in already is not
// answered, so flipping an option costs one answer a change. A request to turn on an option we
// do not do is refused each time, as the option is off and the caller may ask again: a flood of
// them costs one answer of three bytes for each three bytes received, what the host bounds.
TEST(TelnetProtocol, RequestsAreAnsweredOnceAChangeAndUnknownOptionsRefusedEachTime) {
  // Of 100 DONT ECHO the first turns the option off and is answered, and the other 99 change
  // nothing. DONT then DO changes it twice a round, so 100 rounds cost 200 answers. In the last
  // two cases the refusal replies to an offer still open, and so gets no answer back.
  const RequestCase cases[] = {
      {"DO ECHO again", true, IAC + DO + ECHO_, ""},
      {"every agreement again", true,
       IAC + DO + SGA + IAC + DO + BINARY + IAC + WILL + BINARY + IAC + WILL + NAWS + IAC + WILL +
           TTYPE,
       ""},
      {"DONT ECHO", true, IAC + DONT + ECHO_, IAC + WONT + ECHO_},
      {"DONT ECHO then DO ECHO", true, IAC + DONT + ECHO_ + IAC + DO + ECHO_,
       times(100, IAC + WONT + ECHO_ + IAC + WILL + ECHO_)},
      {"WONT NAWS then WILL NAWS", true, IAC + WONT + NAWS + IAC + WILL + NAWS,
       times(100, IAC + DONT + NAWS + IAC + DO + NAWS)},
      {"WONT TTYPE then WILL TTYPE, the type asked for no more", true,
       IAC + WONT + TTYPE + IAC + WILL + TTYPE, times(100, IAC + DONT + TTYPE + IAC + DO + TTYPE)},
      {"WILL ECHO, which the caller may not do", true, IAC + WILL + ECHO_,
       times(100, IAC + DONT + ECHO_)},
      {"WILL of an unknown option", true, IAC + WILL + "\xc8", times(100, IAC + DONT + "\xc8")},
      {"DO of an unknown option", true, IAC + DO + "\xc8", times(100, IAC + WONT + "\xc8")},
      {"WONT and DONT of an unknown option", true, IAC + WONT + "\xc8" + IAC + DONT + "\xc8", ""},
      {"DONT ECHO to the offer", false, IAC + DONT + ECHO_, ""},
      {"WONT NAWS to the request", false, IAC + WONT + NAWS, ""},
  };
  for (const RequestCase& c : cases) {
    TelnetProtocol protocol;
    telnet_open(protocol);
    if (c.agreed_first) telnet_receive(protocol, as_bytes(bbs_terminal_answers()));
    // Drops the offers and, where the caller agreed first, the request for the terminal type,
    // leaving only what the 100 requests cost.
    protocol.to_send.clear();
    telnet_receive(protocol, as_bytes(times(100, c.request)));
    EXPECT_EQ(protocol.to_send, c.answers) << c.what;
  }
}

TEST(TelnetProtocol, WindowSizesTakeEveryValueAndZeroMeansNotKnown) {
  struct SizeCase {
    int columns, rows;
    int expected_columns, expected_rows;
    bool changed;
  };
  // A zero leaves that side as it was, so 0 by 50 gives 80 by 50. size_changed tells whether the
  // result differs from 80 by 25, not whether a size came: 80 by 25 and 0 by 0 both leave it
  // false.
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
    // Even 0 by 0 counts as the size having arrived.
    EXPECT_EQ(protocol.window_size, Answer::yes);
  }
  TelnetProtocol protocol;
  // The body is 0, 80, 0: the columns are whole but the rows lack their low byte, so nothing of it
  // is used.
  telnet_receive(protocol, as_bytes(IAC + SB + NAWS + "\x00\x50\x00"s + IAC + SE));
  EXPECT_EQ(protocol.window_size, Answer::awaited) << "a size of three bytes is no size";
}

TEST(TelnetProtocol, ShowBytesGoOutWith255Doubled) {
  TelnetProtocol protocol;
  // telnet_open is not called, so to_send holds the show's bytes alone. CR, LF and NUL pass
  // unchanged and only the two 255s are doubled, so seven bytes become nine. The s suffix covers
  // both joined literals and keeps the final NUL.
  telnet_send_show(protocol,
                   "a\xff\xff"
                   "b\r\n\x00"s);
  EXPECT_EQ(protocol.to_send,
            "a\xff\xff\xff\xff"
            "b\r\n\x00"s);
}

}  // namespace
}  // namespace bbs
