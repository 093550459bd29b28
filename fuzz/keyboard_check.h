// The keyboard at the prompt under arbitrary input: the bytes a terminal (or redirected input)
// sends, decoded into keystrokes and acted on by the line editor one keystroke at a time.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace bbs::fuzz {

// Decodes `input` as keyboard bytes and types the keystrokes at the show's prompt, line after
// line until the input is used up. Returns a description of the first thing found wrong, or an
// empty string when all holds:
//   - a read split anywhere, or fed one byte at a time, gives the same keystrokes;
//   - no control keystroke comes out that the input did not hold as a control byte of its own;
//   - a whole CSI or SS3 sequence built from the input gives no character, and the key typed
//     after it comes out intact;
//   - after every keystroke the line holds at most 255 bytes and never byte 0, its cursor lies
//     within it, the page shows the line in the current attribute, and every other cell the
//     keystroke changed carries the current attribute too.
std::string keyboard_failure(std::span<const std::uint8_t> input);

}  // namespace bbs::fuzz
