// The telnet protocol of a call under arbitrary input from the caller: commands, negotiations,
// subnegotiations and keystrokes mixed in any order, split anywhere.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace bbs::fuzz {

// Feeds `input` to a freshly opened call's protocol, as one read, split in two and a byte at a
// time, then types the keystroke bytes through the key decoder. Returns a description of the
// first thing found wrong, or an empty string when all holds:
//   - the keys, the answers sent, the terminal type and the size do not depend on the reads;
//   - the keys are the input's data as the protocol's grammar alone gives it (every command
//     and subnegotiation removed, IAC IAC as 255, CR NUL and CR LF as CR);
//   - the size is the last whole window size's and the terminal type the first whole one's, of
//     those no longer than kMaxSubnegotiation: nothing else the caller sends changes them;
//   - the offers go first, then nothing but negotiations, never more than one for each received,
//     and one request for the terminal type if the caller offered it (none if not): never a
//     byte of data, so never anything the caller sent.
std::string telnet_input_failure(std::span<const std::uint8_t> input);

}  // namespace bbs::fuzz
