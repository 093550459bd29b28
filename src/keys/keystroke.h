// One keystroke as the line editor sees it: a character byte (code page 437, control bytes
// included), or a key that gives no character, told by its key code.
#pragma once

#include <cstdint>

namespace bbs {

enum class Key : std::uint8_t {
  character,  // `character` holds the byte: printable, or a control byte such as 13 (Enter)
  up,
  down,
  left,
  right,
  home,
  end,
  page_up,
  page_down,
  insert,
  delete_key,
  ctrl_left,
  ctrl_right,
  ctrl_home,
  ctrl_end,
  ctrl_page_up,
  ctrl_page_down,
  ctrl_enter,
  ctrl_print_screen,
  ctrl_break,
  ctrl_2,
  shift_tab,
  function,       // `function_number` 1-12, `modifiers` says which of Shift, Ctrl, Alt were held
  alt,            // Alt with the ASCII key in `character` (a letter, digit, '-' or '=', or other)
  no_cp437_form,  // a typed character that code page 437 cannot show
  other,          // any other key that gives no character
};

struct Modifiers {
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

struct Keystroke {
  Key key = Key::character;
  std::uint8_t character = 0;
  std::uint8_t function_number = 0;
  Modifiers modifiers{};
  friend bool operator==(const Keystroke&, const Keystroke&) = default;
};

// What waiting for a keystroke came to.
enum class KeyRead {
  key,           // a keystroke was read
  interrupted,   // the time ran out, or something needs looking after first: wait again after
  end_of_input,  // no keystroke will come any more (redirected input used up, a hang-up)
};

inline constexpr Keystroke character_key(std::uint8_t byte) {
  return {Key::character, byte};
}
inline constexpr Keystroke named_key(Key key) {
  return {key, 0};
}

}  // namespace bbs
