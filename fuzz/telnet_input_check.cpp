#include "telnet_input_check.h"

#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "keys/key_decoder.h"
#include "telnet/telnet_protocol.h"

namespace bbs::fuzz {
namespace {

constexpr std::uint8_t kIac = 255, kSb = 250, kSe = 240, kWill = 251, kDo = 253, kDont = 254;
constexpr std::uint8_t kBinary = 0, kEcho = 1, kSuppressGoAhead = 3, kTerminalType = 24,
                       kWindowSize = 31, kSend = 1;

struct Outcome {
  std::string keys;
  std::string sent;
  std::string terminal_type;
  int rows = 0;
  int columns = 0;
  bool settled = false;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

Outcome outcome_of(TelnetProtocol& protocol) {
  return {protocol.keys, protocol.to_send, protocol.terminal_type,
          protocol.rows, protocol.columns, telnet_negotiation_settled(protocol)};
}

Outcome in_one_read(std::span<const std::uint8_t> input) {
  TelnetProtocol protocol;
  telnet_open(protocol);
  telnet_receive(protocol, input);
  return outcome_of(protocol);
}

Outcome in_two_reads(std::span<const std::uint8_t> input, std::size_t split) {
  TelnetProtocol protocol;
  telnet_open(protocol);
  telnet_receive(protocol, input.first(split));
  telnet_receive(protocol, input.subspan(split));
  return outcome_of(protocol);
}

Outcome a_byte_at_a_time(std::span<const std::uint8_t> input) {
  TelnetProtocol protocol;
  telnet_open(protocol);
  for (std::size_t i = 0; i < input.size(); ++i) telnet_receive(protocol, input.subspan(i, 1));
  return outcome_of(protocol);
}

// The input as the protocol's grammar alone reads it, written apart from the protocol's code:
// IAC IAC is 255; IAC WILL/WONT/DO/DONT takes one more byte; IAC SB, an option byte and a body
// up to IAC SE (IAC IAC inside it is a 255 of the body; IAC and any other byte cuts the body
// short and is a command); IAC and any other byte is a command of two bytes.
struct Grammar {
  std::string data;
  int negotiations = 0;                // WILL, WONT, DO and DONT received
  bool terminal_type_offered = false;  // a WILL TERMINAL-TYPE among them
  struct Subnegotiation {
    std::uint8_t option;
    std::string body;
  };
  std::vector<Subnegotiation> whole;  // the subnegotiations ended by IAC SE
};

Grammar read_by_grammar(std::span<const std::uint8_t> input) {
  const std::size_t n = input.size();
  const auto at = [&](std::size_t k) { return k < n ? int{input[k]} : -1; };
  Grammar grammar;
  std::size_t i = 0;
  while (i < n) {
    if (input[i] != kIac) {
      grammar.data += static_cast<char>(input[i++]);
      continue;
    }
    const int command = at(i + 1);
    if (command == kIac) {
      grammar.data += static_cast<char>(kIac);
      i += 2;
    } else if (command >= kWill && command <= kDont) {
      if (i + 2 < n) ++grammar.negotiations;
      if (command == kWill && at(i + 2) == kTerminalType) grammar.terminal_type_offered = true;
      i += 3;
    } else if (command != kSb) {
      i += 2;
    } else {
      Grammar::Subnegotiation subnegotiation{static_cast<std::uint8_t>(at(i + 2)), ""};
      std::size_t k = i + 3;  // past IAC SB and the option
      i = n;                  // unless the body ends
      while (k < n) {
        if (at(k) != kIac) {
          subnegotiation.body += static_cast<char>(input[k++]);
        } else if (at(k + 1) == kIac) {
          subnegotiation.body += static_cast<char>(kIac);
          k += 2;
        } else if (at(k + 1) == kSe) {
          grammar.whole.push_back(subnegotiation);
          i = k + 2;
          break;
        } else if (at(k + 1) == -1) {
          break;
        } else {
          i = k;  // IAC and another byte end the body, and are a command of their own
          break;
        }
      }
    }
  }
  return grammar;
}

// The keystroke bytes: the data, with CR followed by NUL or LF as one CR.
std::string keys_of(std::string_view data) {
  std::string keys;
  bool after_carriage_return = false;
  for (const char byte : data) {
    if (after_carriage_return && (byte == '\0' || byte == '\n')) {
      after_carriage_return = false;
      continue;
    }
    keys += byte;
    after_carriage_return = byte == '\r';
  }
  return keys;
}

// What a call takes in from its whole subnegotiations of at most kMaxSubnegotiation bytes: the
// size of the last window size (0 for "not known"), the name in the first terminal type.
struct TakenIn {
  int rows = kDefaultCallerRows;
  int columns = kDefaultCallerColumns;
  std::string terminal_type;
};

TakenIn taken_in_by_grammar(const Grammar& grammar) {
  TakenIn taken;
  bool named = false;
  for (const Grammar::Subnegotiation& sub : grammar.whole) {
    if (sub.body.size() > kMaxSubnegotiation) continue;
    const auto byte = [&](std::size_t k) { return int{static_cast<std::uint8_t>(sub.body[k])}; };
    if (sub.option == kWindowSize && sub.body.size() == 4) {
      const int columns = byte(0) << 8 | byte(1);
      const int rows = byte(2) << 8 | byte(3);
      taken.columns = columns != 0 ? columns : kDefaultCallerColumns;
      taken.rows = rows != 0 ? rows : kDefaultCallerRows;
    } else if (sub.option == kTerminalType && !sub.body.empty() && sub.body[0] == '\0' && !named) {
      taken.terminal_type = sub.body.substr(1);
      named = true;
    }
  }
  return taken;
}

// What was sent, read as commands: the six offers, then negotiations, at most one for each
// received, and the terminal-type request once if the caller offered to send it, else never.
// Never a byte of data, so never anything the caller sent.
std::string sent_failure(std::string_view sent, const Grammar& grammar) {
  constexpr std::uint8_t kOffers[] = {kIac, kWill, kEcho,       kIac, kWill, kSuppressGoAhead,
                                      kIac, kWill, kBinary,     kIac, kDo,   kBinary,
                                      kIac, kDo,   kWindowSize, kIac, kDo,   kTerminalType};
  constexpr std::uint8_t kRequest[] = {kIac, kSb, kTerminalType, kSend, kIac, kSe};
  const std::string_view offers(reinterpret_cast<const char*>(kOffers), sizeof kOffers);
  const std::string_view request(reinterpret_cast<const char*>(kRequest), sizeof kRequest);
  if (!sent.starts_with(offers)) return "the offers were not sent first";
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(sent[k]); };
  int requests = 0;
  int answers = 0;
  std::size_t i = offers.size();
  while (i < sent.size()) {
    if (byte(i) != kIac) return "a byte of data was sent to the caller at " + std::to_string(i);
    if (i + 2 < sent.size() && byte(i + 1) >= kWill && byte(i + 1) <= kDont) {
      ++answers;
      i += 3;
    } else if (sent.substr(i, request.size()) == request) {
      ++requests;
      i += request.size();
    } else {
      return "something other than a negotiation was sent to the caller at " + std::to_string(i);
    }
  }
  if (answers > grammar.negotiations) {
    return std::to_string(answers) + " answers to " + std::to_string(grammar.negotiations) +
           " negotiations";
  }
  if (requests != (grammar.terminal_type_offered ? 1 : 0)) {
    return "the terminal type was asked for " + std::to_string(requests) + " times";
  }
  return "";
}

}  // namespace

std::string telnet_input_failure(std::span<const std::uint8_t> input) {
  const Outcome whole = in_one_read(input);
  if (!input.empty()) {
    const std::size_t split = input[0] % input.size();
    if (in_two_reads(input, split) != whole) {
      return "split after byte " + std::to_string(split) + " the outcome differs";
    }
  }
  if (a_byte_at_a_time(input) != whole) return "a byte at a time the outcome differs";
  const Grammar grammar = read_by_grammar(input);
  if (whole.keys != keys_of(grammar.data)) return "the keys are not the input's data";
  if (const std::string failure = sent_failure(whole.sent, grammar); !failure.empty()) {
    return failure;
  }
  const TakenIn taken = taken_in_by_grammar(grammar);
  if (whole.rows != taken.rows || whole.columns != taken.columns) {
    return "the size is " + std::to_string(whole.columns) + "x" + std::to_string(whole.rows) +
           ", not the last whole window size's " + std::to_string(taken.columns) + "x" +
           std::to_string(taken.rows);
  }
  if (whole.terminal_type != taken.terminal_type) {
    return "the terminal type is not the first whole one's";
  }

  KeyDecoder decoder;
  std::deque<Keystroke> keystrokes;
  const std::string& keys = whole.keys;
  decode_keys(decoder, {reinterpret_cast<const std::uint8_t*>(keys.data()), keys.size()},
              keystrokes);
  flush_key_decoder(decoder, keystrokes);
  if (keystrokes.size() > keys.size()) return "more keystrokes than key bytes";
  return "";
}

}  // namespace bbs::fuzz
