// A caller's side of the telnet grammar over a stream read in pieces: the show's bytes outside
// commands, IAC IAC as 255, and each command whole (IAC and a verb and an option, IAC SB ...
// IAC SE, where IAC IAC is a 255 of its own) for the caller to answer or leave.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace bbs::bench {

struct TelnetStream {
  std::string command;  // from its IAC on, while one is being read
  bool escape = false;  // in a subnegotiation, the last byte was an IAC not yet paired

  // The show's bytes of `bytes`; each command completed in them is added to `commands`, when
  // given.
  std::string take(std::string_view bytes, std::vector<std::string>* commands = nullptr);
};

}  // namespace bbs::bench
