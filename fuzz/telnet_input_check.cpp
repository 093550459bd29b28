#include "telnet_input_check.h"

#include <deque>
#include <string_view>

#include "telnet/telnet_protocol.h"
#include "terminal/key_decoder.h"

namespace bbs::fuzz {
namespace {

constexpr std::uint8_t kIac = 255, kSb = 250, kSe = 240, kWill = 251, kDont = 254;
constexpr std::uint8_t kTerminalType = 24, kSend = 1;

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

// The keystroke bytes by the grammar alone, written apart from the protocol's code: IAC IAC is
// 255; IAC WILL/WONT/DO/DONT takes one more byte; IAC SB, an option byte and a body up to IAC
// SE (IAC IAC inside it; IAC and any other byte ends the body and is a command); IAC and any
// other byte is a command of two bytes. Then CR followed by NUL or LF is one CR.
std::string keys_by_grammar(std::span<const std::uint8_t> input) {
  const std::size_t n = input.size();
  const auto at = [&](std::size_t k) { return k < n ? int{input[k]} : -1; };
  std::string data;
  std::size_t i = 0;
  while (i < n) {
    if (input[i] != kIac) {
      data += static_cast<char>(input[i++]);
      continue;
    }
    const int command = at(i + 1);
    if (command == kIac) {
      data += static_cast<char>(kIac);
      i += 2;
    } else if (command >= kWill && command <= kDont) {
      i += 3;
    } else if (command != kSb) {
      i += 2;
    } else {
      std::size_t k = i + 3;  // past IAC SB and the option
      i = n;                  // unless the body ends
      while (k < n) {
        if (at(k) != kIac) {
          ++k;
        } else if (at(k + 1) == kIac) {
          k += 2;
        } else if (at(k + 1) == kSe) {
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

// What was sent, read as commands: each must be a negotiation or the one terminal-type request.
std::string sent_failure(std::string_view sent) {
  constexpr std::uint8_t kRequest[] = {kIac, kSb, kTerminalType, kSend, kIac, kSe};
  const std::string_view request(reinterpret_cast<const char*>(kRequest), sizeof kRequest);
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(sent[k]); };
  int requests = 0;
  std::size_t i = 0;
  while (i < sent.size()) {
    if (byte(i) != kIac) return "a byte of data was sent to the caller at " + std::to_string(i);
    if (i + 2 < sent.size() && byte(i + 1) >= kWill && byte(i + 1) <= kDont) {
      i += 3;
    } else if (sent.substr(i, request.size()) == request) {
      ++requests;
      i += request.size();
    } else {
      return "something other than a negotiation was sent to the caller at " + std::to_string(i);
    }
  }
  if (requests > 1) return "the terminal type was asked for " + std::to_string(requests) + " times";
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
  if (whole.keys != keys_by_grammar(input)) return "the keys are not the input's data";
  if (const std::string failure = sent_failure(whole.sent); !failure.empty()) return failure;
  if (whole.rows < 1 || whole.rows > 65535 || whole.columns < 1 || whole.columns > 65535) {
    return "the size is " + std::to_string(whole.columns) + "x" + std::to_string(whole.rows);
  }
  if (whole.terminal_type.size() >= kMaxSubnegotiation) return "the terminal type is too long";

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
