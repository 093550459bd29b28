// The sequences the decoder knows (CSI = ESC [, SS3 = ESC O; m = the xterm modifier parameter,
// 1 + Shift 1 | Alt 2 | Ctrl 4 | Meta 8, Meta taken as Alt):
//
//   Up Down Right Left   CSI A-D, SS3 A-D (application cursor mode), CSI 1;m A-D, SS3 m A-D
//   Home End             CSI H / CSI F, SS3 H / SS3 F, CSI 1;m H / F, CSI 1~ / 4~ (tmux, screen,
//                        Linux console), CSI 7~ / 8~ (rxvt)
//   Insert Delete        CSI 2~ / 3~
//   PgUp PgDn            CSI 5~ / 6~
//   F1-F4                SS3 P-S, CSI 1;m P-S, SS3 m P-S (konsole), CSI 11~-14~ (rxvt),
//                        CSI [A-[D (Linux console)
//   F5-F12               CSI 15~ 17~ 18~ 19~ 20~ 21~ 23~ 24~, CSI [E (Linux console F5)
//   Shift+F3-F10         CSI 25~ 26~ 28~ 29~ 31~ 32~ 33~ 34~ (rxvt, Linux console)
//   modified ~ keys      CSI n;m~; rxvt: CSI n^ Ctrl, CSI n$ Shift, CSI n@ Ctrl+Shift
//   Shift+arrows (rxvt)  CSI a-d;  Ctrl+arrows (rxvt): SS3 a-d
//   Shift+Tab            CSI Z
//   Alt+key              ESC then the key; ESC ESC [ ... and ESC ESC O ... are Alt on a sequence
//
// Any other sequence is read to its end by the ECMA-48 grammar (parameter bytes 0x30-0x3F,
// intermediate bytes 0x20-0x2F, final byte 0x40-0x7E) and dropped. A control byte inside a
// sequence ends it there: the unfinished sequence is dropped and the control byte is a key of
// its own, so Enter or Ctrl+C after a garbled sequence still act.
//
// Mapping choices:
//   - Backspace arrives as 127 or 8 and both are Backspace, `character_key(8)`; Ctrl+Backspace
//     cannot be told from it.
//   - Ctrl+C (3) is the break key, since a terminal has no Ctrl+Break; it stays a character for
//     the editor to act on. Enter is 13 (Ctrl+Enter sends the same), Ctrl+J is 10.
//   - Byte 0 (Ctrl+2, Ctrl+Space) is `Key::ctrl_2`.
//   - A UTF-8 character is its code page 437 byte where it has one, `Key::no_cp437_form`
//     otherwise; malformed UTF-8 is dropped.
//   - Alt with a letter, digit, '-' or '=' is `Key::alt` with that ASCII character; Alt with any
//     other character, and every modified key the line editor has no use for (Shift+arrows,
//     Alt+Home, Ctrl+Insert, ...), is `Key::other`.
//   - ESC before a control byte is not taken as Alt: it is Esc and then that control key, so an
//     Enter, Backspace or Ctrl+C typed after Esc is never lost. Likewise ESC ESC not followed by
//     [ or O is Esc and then ESC afresh: ESC ESC x is Esc, Alt+x.
//   - CSI 23~ and 24~ are F11 and F12 (xterm), though rxvt and the Linux console send them for
//     Shift+F1 and Shift+F2.
//   - '$' directly after the parameters ends the sequence (rxvt's Shift forms), although
//     ECMA-48 makes it an intermediate byte; no key sends '$' as a true intermediate.
//   - The keypad's application-mode forms (SS3 j-y, SS3 M) are dropped: the keypad is never
//     switched to that mode.
//
// Where a family's keys differ from xterm's, its row in render/terminal_families says so (which
// byte 127 is, the keys sent as CSI and one final byte). A BBS terminal (the ANSI-BBS family)
// sends SyncTERM's keys; everything above holds for it too, but:
//
//   End Insert           CSI K / CSI @
//   PgUp PgDn            CSI V / CSI U
//   Delete               byte 127 (Backspace is byte 8 alone)
//   F1-F12 and Home, arrows, Shift+Tab as above: CSI 11~-15~, 17~-21~, 23~, 24~, with ;2 Shift,
//                        ;3 Alt, ;5 Ctrl before the ~; CSI H; CSI A-D; CSI Z
//
// In code page 437 (a BBS terminal's usual character set) a byte 0x80-0xFF is the character of
// that byte, not part of UTF-8; Alt with one is `Key::other`.

#include "keys/key_decoder.h"

#include <optional>

#include "render/glyphs.h"
#include "render/terminal_families.h"

namespace bbs {
namespace {

constexpr std::uint8_t kEsc = 0x1B;
constexpr std::uint8_t kBackspace = 8;
constexpr int kMaxParameterValue = 9999;
constexpr Keystroke kEscKey = character_key(kEsc);

bool is_control(std::uint8_t byte) {
  return byte < 0x20 || byte == 0x7F;
}
bool is_parameter_byte(std::uint8_t byte) {
  return byte >= 0x30 && byte <= 0x3F;
}
bool is_intermediate_byte(std::uint8_t byte) {
  return byte >= 0x20 && byte <= 0x2F;
}

Keystroke other_key() {
  return named_key(Key::other);
}

// Back between keys, the terminal's family and character set kept.
void start_afresh(KeyDecoder& decoder) {
  decoder = KeyDecoder{.family = decoder.family, .characters = decoder.characters};
}

const FamilyKeys& keys_of(const KeyDecoder& decoder) {
  return capabilities_of(decoder.family).keys;
}

// A byte below 0x80 typed on its own.
Keystroke ascii_key(const KeyDecoder& decoder, std::uint8_t byte) {
  if (byte == 0) return named_key(Key::ctrl_2);
  if (byte == 0x7F) {
    return keys_of(decoder).byte_127_is_delete ? named_key(Key::delete_key)
                                               : character_key(kBackspace);
  }
  return character_key(byte);
}

// Alt with a printable ASCII character.
Keystroke alt_key(std::uint8_t byte) {
  const bool letter = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
  const bool digit = byte >= '0' && byte <= '9';
  if (letter || digit || byte == '-' || byte == '=') return {Key::alt, byte};
  return other_key();
}

Keystroke typed_character(char32_t code_point, bool alt) {
  if (alt) return other_key();
  const std::optional<std::uint8_t> byte = cp437_from_code_point(code_point);
  return byte ? character_key(*byte) : named_key(Key::no_cp437_form);
}

// The modifier parameter m of xterm's forms; false when it is out of range.
bool modifiers_from_parameter(int parameter, Modifiers& modifiers) {
  if (parameter <= 1) return true;
  if (parameter > 16) return false;
  const int bits = parameter - 1;
  modifiers.shift = (bits & 1) != 0;
  modifiers.alt = (bits & (2 | 8)) != 0;
  modifiers.ctrl = (bits & 4) != 0;
  return true;
}

// A cursor or editing key with its modifiers: plain, with Ctrl alone where the editor has a
// Ctrl form of it, and any other combination as `Key::other`.
Keystroke navigation_key(Key key, Modifiers modifiers) {
  if (modifiers == Modifiers{}) return named_key(key);
  if (modifiers == Modifiers{.ctrl = true}) {
    switch (key) {
      case Key::left:
        return named_key(Key::ctrl_left);
      case Key::right:
        return named_key(Key::ctrl_right);
      case Key::home:
        return named_key(Key::ctrl_home);
      case Key::end:
        return named_key(Key::ctrl_end);
      case Key::page_up:
        return named_key(Key::ctrl_page_up);
      case Key::page_down:
        return named_key(Key::ctrl_page_down);
      default:
        break;
    }
  }
  return other_key();
}

Keystroke function_key(int number, Modifiers modifiers) {
  return {Key::function, 0, static_cast<std::uint8_t>(number), modifiers};
}

Keystroke shift_tab_key(Modifiers modifiers) {
  if (modifiers.alt || modifiers.ctrl) return other_key();
  return named_key(Key::shift_tab);
}

Key arrow_for_letter(std::uint8_t letter) {
  switch (letter) {
    case 'A':
    case 'a':
      return Key::up;
    case 'B':
    case 'b':
      return Key::down;
    case 'C':
    case 'c':
      return Key::right;
    default:
      return Key::left;
  }
}

// The keys of CSI n ~ (and rxvt's ^ $ @ endings), by their number n.
std::optional<Keystroke> numbered_key(int number, Modifiers modifiers) {
  switch (number) {
    case 1:
    case 7:
      return navigation_key(Key::home, modifiers);
    case 2:
      return navigation_key(Key::insert, modifiers);
    case 3:
      return navigation_key(Key::delete_key, modifiers);
    case 4:
    case 8:
      return navigation_key(Key::end, modifiers);
    case 5:
      return navigation_key(Key::page_up, modifiers);
    case 6:
      return navigation_key(Key::page_down, modifiers);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return function_key(number - 10, modifiers);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return function_key(number - 11, modifiers);
    case 23:
    case 24:
      return function_key(number - 12, modifiers);
    default:
      break;
  }
  // rxvt's and the Linux console's Shift+F3 to Shift+F10.
  constexpr int kShiftedNumbers[] = {25, 26, 28, 29, 31, 32, 33, 34};
  for (int i = 0; i < 8; ++i) {
    if (kShiftedNumbers[i] == number) {
      modifiers.shift = true;
      return function_key(3 + i, modifiers);
    }
  }
  return std::nullopt;
}

// The key the family's own row names by the final byte of a CSI sequence, if any.
std::optional<Key> family_lettered_key(const KeyDecoder& decoder, std::uint8_t final) {
  if (decoder.introducer != '[') return std::nullopt;
  for (const LetteredKey& lettered : keys_of(decoder).lettered) {
    if (lettered.final == final) return lettered.key;
  }
  return std::nullopt;
}

// The keys named by the final letter of a CSI or SS3 sequence.
std::optional<Keystroke> lettered_key(const KeyDecoder& decoder, std::uint8_t final,
                                      Modifiers modifiers) {
  const std::uint8_t introducer = decoder.introducer;
  if (const std::optional<Key> key = family_lettered_key(decoder, final)) {
    return navigation_key(*key, modifiers);
  }
  switch (final) {
    case 'A':
    case 'B':
    case 'C':
    case 'D':
      return navigation_key(arrow_for_letter(final), modifiers);
    case 'H':
      return navigation_key(Key::home, modifiers);
    case 'F':
      return navigation_key(Key::end, modifiers);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return function_key(final - 'P' + 1, modifiers);
    default:
      break;
  }
  if (final >= 'a' && final <= 'd') {
    // rxvt: CSI a-d are the Shift+arrows, SS3 a-d the Ctrl+arrows.
    (introducer == '[' ? modifiers.shift : modifiers.ctrl) = true;
    return navigation_key(arrow_for_letter(final), modifiers);
  }
  if (introducer == '[' && final == 'Z') return shift_tab_key(modifiers);
  return std::nullopt;
}

// The key a whole CSI or SS3 sequence stands for, if it is one of the known ones.
std::optional<Keystroke> sequence_key(const KeyDecoder& decoder, std::uint8_t final) {
  if (decoder.unknown || decoder.intermediates > 0 || decoder.parameter_count > 2) {
    return std::nullopt;
  }
  const int first = decoder.parameters[0];
  const int second = decoder.parameters[1];
  Modifiers modifiers;
  if (decoder.parameter_count == 0) {
    if (const std::optional<Key> key = family_lettered_key(decoder, final)) {
      return navigation_key(*key, Modifiers{.alt = decoder.alt_prefix});
    }
  }
  const bool numbered = final == '~' || final == '^' || final == '$' || final == '@';
  if (decoder.introducer == '[' && numbered) {
    if (!modifiers_from_parameter(second, modifiers)) return std::nullopt;
    modifiers.ctrl = modifiers.ctrl || final == '^' || final == '@';
    modifiers.shift = modifiers.shift || final == '$' || final == '@';
    modifiers.alt = modifiers.alt || decoder.alt_prefix;
    return numbered_key(first, modifiers);
  }
  // A lettered key has no parameter, or 1 and the modifier; konsole's SS3 form gives the
  // modifier alone.
  int modifier = second;
  if (decoder.parameter_count == 1 && decoder.introducer == 'O') {
    modifier = first;
  } else if (first > 1) {
    return std::nullopt;
  }
  if (!modifiers_from_parameter(modifier, modifiers)) return std::nullopt;
  modifiers.alt = modifiers.alt || decoder.alt_prefix;
  return lettered_key(decoder, final, modifiers);
}

void begin_sequence(KeyDecoder& decoder, std::uint8_t introducer, bool alt) {
  start_afresh(decoder);
  decoder.state = DecoderState::sequence;
  decoder.introducer = introducer;
  decoder.alt_prefix = alt;
}

bool is_utf8_lead(std::uint8_t byte) {
  return byte >= 0xC2 && byte <= 0xF4;
}

// Starts a character of several UTF-8 bytes; a byte that cannot begin one is dropped.
void begin_utf8(KeyDecoder& decoder, std::uint8_t lead) {
  const bool alt = decoder.alt_prefix;
  start_afresh(decoder);
  if (lead >= 0xC2 && lead <= 0xDF) {
    decoder.code_point = lead & 0x1F;
    decoder.utf8_remaining = 1;
    decoder.utf8_minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    decoder.code_point = lead & 0x0F;
    decoder.utf8_remaining = 2;
    decoder.utf8_minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    decoder.code_point = lead & 0x07;
    decoder.utf8_remaining = 3;
    decoder.utf8_minimum = 0x10000;
  } else {
    return;
  }
  decoder.state = DecoderState::utf8;
  decoder.alt_prefix = alt;
}

void decode_in_ground(KeyDecoder& decoder, std::uint8_t byte, std::deque<Keystroke>& out) {
  if (byte == kEsc) {
    decoder.state = DecoderState::escape;
  } else if (byte < 0x80) {
    out.push_back(ascii_key(decoder, byte));
  } else if (decoder.characters == CharacterSet::cp437) {
    out.push_back(character_key(byte));
  } else {
    begin_utf8(decoder, byte);
  }
}

// Drops what was read of an unfinished key and takes `byte` as the start of a new one.
void restart_with(KeyDecoder& decoder, std::uint8_t byte, std::deque<Keystroke>& out) {
  start_afresh(decoder);
  decode_in_ground(decoder, byte, out);
}

void decode_after_escape(KeyDecoder& decoder, std::uint8_t byte, std::deque<Keystroke>& out) {
  if (byte == kEsc) {
    decoder.state = DecoderState::escape_escape;
  } else if (byte == '[' || byte == 'O') {
    begin_sequence(decoder, byte, false);
  } else if (is_control(byte)) {
    out.push_back(kEscKey);
    restart_with(decoder, byte, out);
  } else if (byte < 0x80) {
    out.push_back(alt_key(byte));
    start_afresh(decoder);
  } else if (decoder.characters == CharacterSet::cp437) {
    out.push_back(other_key());  // Alt with a code page 437 character
    start_afresh(decoder);
  } else if (is_utf8_lead(byte)) {
    decoder.alt_prefix = true;
    begin_utf8(decoder, byte);
  } else {
    out.push_back(kEscKey);  // a stray byte after a lone Esc is dropped, the Esc kept
    start_afresh(decoder);
  }
}

void decode_after_escape_escape(KeyDecoder& decoder, std::uint8_t byte,
                                std::deque<Keystroke>& out) {
  if (byte == '[' || byte == 'O') {
    begin_sequence(decoder, byte, true);
    return;
  }
  out.push_back(kEscKey);
  start_afresh(decoder);
  decoder.state = DecoderState::escape;
  decode_after_escape(decoder, byte, out);
}

void add_parameter_byte(KeyDecoder& decoder, std::uint8_t byte) {
  if (decoder.intermediates > 0) {
    decoder.unknown = true;  // a parameter after an intermediate is malformed
    return;
  }
  if (decoder.parameter_count == 0) decoder.parameter_count = 1;
  if (byte == ';') {
    if (decoder.parameter_count == KeyDecoder::kMaxParameters) {
      decoder.unknown = true;
    } else {
      ++decoder.parameter_count;
    }
  } else if (byte >= '0' && byte <= '9') {
    int& parameter = decoder.parameters[decoder.parameter_count - 1];
    parameter = parameter * 10 + (byte - '0');
    if (parameter > kMaxParameterValue) {
      parameter = kMaxParameterValue;
      decoder.unknown = true;
    }
  } else {
    decoder.unknown = true;  // ':' sub-parameters, or a private marker such as '?' or '<'
  }
}

void finish_sequence(KeyDecoder& decoder, std::uint8_t final, std::deque<Keystroke>& out) {
  if (const std::optional<Keystroke> key = sequence_key(decoder, final)) out.push_back(*key);
  start_afresh(decoder);
}

void decode_in_sequence(KeyDecoder& decoder, std::uint8_t byte, std::deque<Keystroke>& out) {
  if (byte == '[' && decoder.introducer == '[' && !decoder.sequence_started) {
    decoder.state = DecoderState::linux_function;
    return;
  }
  if (is_control(byte) || byte >= 0x80) {
    restart_with(decoder, byte, out);
    return;
  }
  decoder.sequence_started = true;
  if (is_parameter_byte(byte)) {
    add_parameter_byte(decoder, byte);
  } else if (byte == '$' && decoder.introducer == '[' && decoder.parameter_count > 0 &&
             decoder.intermediates == 0) {
    finish_sequence(decoder, byte, out);
  } else if (is_intermediate_byte(byte)) {
    ++decoder.intermediates;
    if (decoder.intermediates > 8) decoder.intermediates = 8;
  } else {
    finish_sequence(decoder, byte, out);
  }
}

// ESC [ [ then A to E: the Linux console's F1 to F5. Any other printable byte ends it unknown.
void decode_linux_function(KeyDecoder& decoder, std::uint8_t byte, std::deque<Keystroke>& out) {
  if (is_control(byte) || byte >= 0x80) {
    restart_with(decoder, byte, out);
    return;
  }
  if (byte >= 'A' && byte <= 'E') {
    out.push_back(function_key(byte - 'A' + 1, Modifiers{.alt = decoder.alt_prefix}));
  }
  start_afresh(decoder);
}

void decode_in_utf8(KeyDecoder& decoder, std::uint8_t byte, std::deque<Keystroke>& out) {
  if ((byte & 0xC0) != 0x80) {
    restart_with(decoder, byte, out);  // the character broke off: drop what came of it
    return;
  }
  decoder.code_point = (decoder.code_point << 6) | (byte & 0x3F);
  if (--decoder.utf8_remaining > 0) return;
  const char32_t code_point = decoder.code_point;
  const bool valid = code_point >= decoder.utf8_minimum && code_point <= 0x10FFFF &&
                     !(code_point >= 0xD800 && code_point <= 0xDFFF);
  if (valid) out.push_back(typed_character(code_point, decoder.alt_prefix));
  start_afresh(decoder);
}

void decode_byte(KeyDecoder& decoder, std::uint8_t byte, std::deque<Keystroke>& out) {
  switch (decoder.state) {
    case DecoderState::ground:
      decode_in_ground(decoder, byte, out);
      break;
    case DecoderState::escape:
      decode_after_escape(decoder, byte, out);
      break;
    case DecoderState::escape_escape:
      decode_after_escape_escape(decoder, byte, out);
      break;
    case DecoderState::sequence:
      decode_in_sequence(decoder, byte, out);
      break;
    case DecoderState::linux_function:
      decode_linux_function(decoder, byte, out);
      break;
    case DecoderState::utf8:
      decode_in_utf8(decoder, byte, out);
      break;
  }
}

}  // namespace

KeyDecoder key_decoder_for(const TerminalProfile& profile) {
  return KeyDecoder{.family = profile.family, .characters = profile.characters};
}

DecodeStatus decode_keys(KeyDecoder& decoder, std::span<const std::uint8_t> bytes,
                         std::deque<Keystroke>& out) {
  for (const std::uint8_t byte : bytes) decode_byte(decoder, byte, out);
  return key_decoder_needs_more(decoder) ? DecodeStatus::need_more : DecodeStatus::complete;
}

void reset_key_decoder(KeyDecoder& decoder) {
  start_afresh(decoder);
}

bool key_decoder_needs_more(const KeyDecoder& decoder) {
  return decoder.state != DecoderState::ground;
}

void flush_key_decoder(KeyDecoder& decoder, std::deque<Keystroke>& out) {
  switch (decoder.state) {
    case DecoderState::escape:
      out.push_back(kEscKey);
      break;
    case DecoderState::escape_escape:
      out.push_back(kEscKey);
      out.push_back(kEscKey);
      break;
    case DecoderState::sequence:
      // ESC [ or ESC O with nothing after it was Alt with that key, not a sequence.
      if (!decoder.sequence_started) {
        if (decoder.alt_prefix) out.push_back(kEscKey);
        out.push_back(alt_key(decoder.introducer));
      }
      break;
    default:
      break;  // an unfinished sequence or character is dropped
  }
  start_afresh(decoder);
}

void decode_redirected_bytes(std::span<const std::uint8_t> bytes, std::deque<Keystroke>& out) {
  for (const std::uint8_t byte : bytes) {
    if (byte != '\n') out.push_back(character_key(byte));
  }
}

}  // namespace bbs
