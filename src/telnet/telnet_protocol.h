// The telnet protocol of one call, over libtelnet: the options offered at connect, the answers
// taken in, the keystroke bytes left once commands and subnegotiations are removed, and the
// show's bytes escaped for the connection. It does no I/O: bytes from the caller go in, bytes
// for the caller collect in `to_send`, and a command split across reads resumes where it stopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

struct telnet_t;

namespace bbs {

// The longest subnegotiation taken in: a terminal type (at most 40 characters by its RFC) or a
// window size fits many times over. A longer one is dropped whole, as is one a command cuts short.
inline constexpr std::size_t kMaxSubnegotiation = 128;

// The size a caller has without a window size (or with 0 for a dimension, "not known").
inline constexpr int kDefaultCallerRows = 25;
inline constexpr int kDefaultCallerColumns = 80;

// Whether the caller has answered an offer or a request yet.
enum class Answer : std::uint8_t { awaited, yes, no };

struct TelnetProtocol {
  TelnetProtocol();
  ~TelnetProtocol();
  TelnetProtocol(const TelnetProtocol&) = delete;
  TelnetProtocol& operator=(const TelnetProtocol&) = delete;

  std::unique_ptr<telnet_t, void (*)(telnet_t*)> parser;
  std::string to_send;  // for the caller, in order: negotiation and the show's escaped bytes
  std::string keys;     // keystroke bytes received and not yet taken

  // What the caller has said.
  Answer echo = Answer::awaited;  // DO or DONT ECHO
  Answer suppress_go_ahead = Answer::awaited;
  Answer binary_out = Answer::awaited;          // DO or DONT BINARY: our bytes as they are
  Answer binary_in = Answer::awaited;           // WILL or WONT BINARY
  Answer window_size = Answer::awaited;         // yes once a size has come, no for WONT NAWS
  Answer terminal_type_told = Answer::awaited;  // yes once a name has come, no for WONT
  bool terminal_type_asked = false;             // SEND has gone out
  std::string terminal_type;                    // the first name the caller gave, as given
  int rows = kDefaultCallerRows;
  int columns = kDefaultCallerColumns;
  bool size_changed = false;  // set whenever a window size changes rows or columns

  // Reading state kept between reads.
  bool after_carriage_return = false;  // a NUL or LF that follows is part of the same Enter
  // Where the caller's bytes stand in the protocol's grammar. This scan is the one reader of the
  // stream: it takes the keys and the answers, and hands libtelnet only a whole negotiation or a
  // whole window size or terminal type, one at a time (see telnet_protocol.cpp).
  enum class Scan : std::uint8_t {
    data,
    command,                 // after IAC
    option,                  // after IAC WILL, WONT, DO or DONT
    subnegotiation_option,   // after IAC SB
    subnegotiation,          // in the body
    subnegotiation_command,  // after an IAC in the body
  };
  Scan scan = Scan::data;
  std::uint8_t scanned_command = 0;        // WILL, WONT, DO or DONT awaiting its option
  std::uint8_t subnegotiation_option = 0;  // the option of the subnegotiation being read
  bool subnegotiation_dropped = false;     // of an option not taken in, or too long
  std::string subnegotiation;              // its body so far, 255s no longer doubled
};

// Queues the offers made at connect: WILL ECHO, WILL SUPPRESS-GO-AHEAD, WILL BINARY, DO BINARY,
// DO NAWS, DO TERMINAL-TYPE. The terminal type is asked for once the caller agrees to send it.
void telnet_open(TelnetProtocol& protocol);

// Takes in bytes from the caller: keystroke bytes are appended to `keys` (CR NUL, CR LF and a
// lone CR as one CR; a lone LF stays LF; IAC IAC as 255), answers go to `to_send`.
void telnet_receive(TelnetProtocol& protocol, std::span<const std::uint8_t> bytes);

// Appends the show's `bytes` to `to_send`, each 255 doubled.
void telnet_send_show(TelnetProtocol& protocol, std::string_view bytes);

// True once the caller has answered everything the show waits for before its first page.
bool telnet_negotiation_settled(const TelnetProtocol& protocol);

}  // namespace bbs
