#include "telnet/telnet_protocol.h"

#include <cstddef>
#include <string>
#include <string_view>

#include <libtelnet.h>

namespace bbs {
namespace {

// What the parser agrees to when the caller asks first; what we ask ourselves is sent at open.
// The caller never echoes (we do, in the line editor), and may send 8-bit bytes. libtelnet keeps
// each option's state by RFC 1143: a request for the state an option is in already is not
// answered, so a caller toggling one costs an answer per change; a request to enable an option
// not listed here is refused, each time, as that method requires of an option that is off.
constexpr telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT}, {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO}, {TELNET_TELOPT_NAWS, TELNET_WONT, TELNET_DO},
    {TELNET_TELOPT_TTYPE, TELNET_WONT, TELNET_DO},  {-1, 0, 0},
};

// A keystroke byte: a CR takes the NUL or LF that follows it with it, as one Enter.
void take_key_byte(TelnetProtocol& protocol, std::uint8_t byte) {
  if (protocol.after_carriage_return) {
    protocol.after_carriage_return = false;
    if (byte == '\0' || byte == '\n') return;
  }
  protocol.keys += static_cast<char>(byte);
  protocol.after_carriage_return = byte == '\r';
}

// A window size: width and height as 16-bit big-endian numbers, 0 meaning "not known".
void take_window_size(TelnetProtocol& protocol, const unsigned char* data) {
  const int columns = data[0] << 8 | data[1];
  const int rows = data[2] << 8 | data[3];
  const int new_columns = columns != 0 ? columns : kDefaultCallerColumns;
  const int new_rows = rows != 0 ? rows : kDefaultCallerRows;
  if (new_columns != protocol.columns || new_rows != protocol.rows) protocol.size_changed = true;
  protocol.columns = new_columns;
  protocol.rows = new_rows;
  protocol.window_size = Answer::yes;
}

void take_subnegotiation(TelnetProtocol& protocol, unsigned char option, const char* buffer,
                         std::size_t size) {
  const auto* data = reinterpret_cast<const unsigned char*>(buffer);
  if (option == TELNET_TELOPT_NAWS && size == 4) {
    take_window_size(protocol, data);
  } else if (option == TELNET_TELOPT_TTYPE && size >= 1 && data[0] == TELNET_TTYPE_IS &&
             protocol.terminal_type_told != Answer::yes) {
    protocol.terminal_type.assign(buffer + 1, size - 1);
    protocol.terminal_type_told = Answer::yes;
  }
}

// An answer (or a request) of the caller's, read from the bytes: recorded for the wait before the
// first page. Agreeing to send a terminal type is met with the request for it.
void take_answer(TelnetProtocol& protocol, std::uint8_t command, std::uint8_t option) {
  const bool about_us = command == TELNET_DO || command == TELNET_DONT;
  const Answer answer = command == TELNET_DO || command == TELNET_WILL ? Answer::yes : Answer::no;
  switch (option) {
    case TELNET_TELOPT_ECHO:
      if (about_us) protocol.echo = answer;
      break;
    case TELNET_TELOPT_SGA:
      if (about_us) protocol.suppress_go_ahead = answer;
      break;
    case TELNET_TELOPT_BINARY:
      (about_us ? protocol.binary_out : protocol.binary_in) = answer;
      break;
    case TELNET_TELOPT_NAWS:
      // A caller that agrees has answered only once its size has come.
      if (!about_us && answer == Answer::no) protocol.window_size = Answer::no;
      break;
    case TELNET_TELOPT_TTYPE:
      if (!about_us && answer == Answer::no && protocol.terminal_type_told == Answer::awaited) {
        protocol.terminal_type_told = Answer::no;
      }
      break;
    default:
      break;
  }
}

// The caller has agreed to send its terminal type (libtelnet reports it once the option is on).
void ask_terminal_type(TelnetProtocol& protocol) {
  if (protocol.terminal_type_asked) return;
  protocol.terminal_type_asked = true;
  telnet_ttype_send(protocol.parser.get());
}

// The options whose subnegotiations are taken in. Any other's is never handed to libtelnet:
// some it acts on (a compression option's starts decompressing the input, and which option
// numbers mean compression differs between its versions).
bool taken_in(std::uint8_t option) {
  return option == TELNET_TELOPT_NAWS || option == TELNET_TELOPT_TTYPE;
}

// Gives libtelnet one whole negotiation or subnegotiation the scan has read. It is handed
// nothing else (no data, no other command, no subnegotiation cut short or too long), so it is
// back in its data state after each and never decides on its own what a byte is.
void hand_to_parser(TelnetProtocol& protocol, std::string_view whole) {
  telnet_recv(protocol.parser.get(), whole.data(), whole.size());
}

void keep_subnegotiation_byte(TelnetProtocol& protocol, std::uint8_t byte) {
  if (protocol.subnegotiation_dropped) return;
  if (protocol.subnegotiation.size() == kMaxSubnegotiation) {
    protocol.subnegotiation_dropped = true;  // dropped whole
    protocol.subnegotiation.clear();
    return;
  }
  protocol.subnegotiation += static_cast<char>(byte);
}

// IAC SE has ended a subnegotiation: one taken in goes to libtelnet, its 255s doubled again.
void end_subnegotiation(TelnetProtocol& protocol) {
  if (protocol.subnegotiation_dropped) return;
  std::string whole{static_cast<char>(TELNET_IAC), static_cast<char>(TELNET_SB),
                    static_cast<char>(protocol.subnegotiation_option)};
  for (const char byte : protocol.subnegotiation) {
    whole += byte;
    if (byte == static_cast<char>(TELNET_IAC)) whole += byte;
  }
  whole += {static_cast<char>(TELNET_IAC), static_cast<char>(TELNET_SE)};
  protocol.subnegotiation.clear();
  hand_to_parser(protocol, whole);
}

// Moves the scan past one byte of the grammar: IAC and a command, IAC SB and an option up to
// IAC SE, where IAC IAC is a 255 of the body and IAC followed by anything else cuts the
// subnegotiation short (it is not taken in) and begins a command.
void scan_byte(TelnetProtocol& protocol, std::uint8_t byte) {
  using Scan = TelnetProtocol::Scan;
  switch (protocol.scan) {
    case Scan::data:
      if (byte == TELNET_IAC) {
        protocol.scan = Scan::command;
      } else {
        take_key_byte(protocol, byte);
      }
      break;
    case Scan::subnegotiation:
      if (byte == TELNET_IAC) {
        protocol.scan = Scan::subnegotiation_command;
      } else {
        keep_subnegotiation_byte(protocol, byte);
      }
      break;
    case Scan::subnegotiation_command:
      if (byte == TELNET_SE) {
        protocol.scan = Scan::data;
        end_subnegotiation(protocol);
        break;
      }
      if (byte == TELNET_IAC) {
        protocol.scan = Scan::subnegotiation;
        keep_subnegotiation_byte(protocol, byte);
        break;
      }
      protocol.subnegotiation.clear();
      [[fallthrough]];
    case Scan::command:
      if (byte == TELNET_IAC) {  // IAC IAC: a 255 keystroke byte
        take_key_byte(protocol, byte);
        protocol.scan = Scan::data;
      } else if (byte >= TELNET_WILL && byte <= TELNET_DONT) {
        protocol.scanned_command = byte;
        protocol.scan = Scan::option;
      } else if (byte == TELNET_SB) {
        protocol.scan = Scan::subnegotiation_option;
      } else {  // NOP, GA and the like: nothing to do
        protocol.scan = Scan::data;
      }
      break;
    case Scan::option: {
      protocol.scan = Scan::data;
      take_answer(protocol, protocol.scanned_command, byte);
      const char whole[] = {static_cast<char>(TELNET_IAC),
                            static_cast<char>(protocol.scanned_command), static_cast<char>(byte)};
      hand_to_parser(protocol, std::string_view(whole, sizeof whole));
      break;
    }
    case Scan::subnegotiation_option:  // any byte, 255 included, names the option
      protocol.scan = Scan::subnegotiation;
      protocol.subnegotiation_option = byte;
      protocol.subnegotiation_dropped = !taken_in(byte);
      protocol.subnegotiation.clear();
      break;
  }
}

void on_event(telnet_t*, telnet_event_t* event, void* user_data) {
  auto& protocol = *static_cast<TelnetProtocol*>(user_data);
  switch (event->type) {
    case TELNET_EV_SEND:
      protocol.to_send.append(event->data.buffer, event->data.size);
      break;
    case TELNET_EV_WILL:
      if (event->neg.telopt == TELNET_TELOPT_TTYPE) ask_terminal_type(protocol);
      break;
    case TELNET_EV_SUBNEGOTIATION:
      take_subnegotiation(protocol, event->sub.telopt, event->sub.buffer, event->sub.size);
      break;
    default:
      break;
  }
}

}  // namespace

TelnetProtocol::TelnetProtocol() : parser(telnet_init(kOptions, on_event, 0, this), telnet_free) {}

TelnetProtocol::~TelnetProtocol() = default;

void telnet_open(TelnetProtocol& protocol) {
  telnet_t* parser = protocol.parser.get();
  telnet_negotiate(parser, TELNET_WILL, TELNET_TELOPT_ECHO);
  telnet_negotiate(parser, TELNET_WILL, TELNET_TELOPT_SGA);
  telnet_negotiate(parser, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(parser, TELNET_DO, TELNET_TELOPT_BINARY);
  telnet_negotiate(parser, TELNET_DO, TELNET_TELOPT_NAWS);
  telnet_negotiate(parser, TELNET_DO, TELNET_TELOPT_TTYPE);
}

void telnet_receive(TelnetProtocol& protocol, std::span<const std::uint8_t> bytes) {
  for (const std::uint8_t byte : bytes) scan_byte(protocol, byte);
}

void telnet_send_show(TelnetProtocol& protocol, std::string_view bytes) {
  if (bytes.empty()) return;
  telnet_send(protocol.parser.get(), bytes.data(), bytes.size());
}

bool telnet_negotiation_settled(const TelnetProtocol& protocol) {
  return protocol.echo != Answer::awaited && protocol.suppress_go_ahead != Answer::awaited &&
         protocol.binary_out != Answer::awaited && protocol.binary_in != Answer::awaited &&
         protocol.window_size != Answer::awaited && protocol.terminal_type_told != Answer::awaited;
}

}  // namespace bbs
