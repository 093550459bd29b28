/*
 * Turns decoded keystrokes into readable names for comparison in tests. The key's kind decides the
 * path: characters, function keys and Alt combinations are named from the keystroke's other
 * fields, while the remaining keys have fixed names and are flagged if those fields are not empty.
 * A sequence is the single names joined.
 */
#include "support/keystroke_names.h"

#include <cstdio>

namespace bbs::testing {
namespace {

// The order is fixed whatever was pressed first, so a function key 5 with Shift and Ctrl is
// "Ctrl+Shift+F5".
std::string modifier_prefix(const Modifiers& modifiers) {
  std::string prefix;
  if (modifiers.ctrl) prefix += "Ctrl+";
  if (modifiers.shift) prefix += "Shift+";
  if (modifiers.alt) prefix += "Alt+";
  return prefix;
}

std::string character_name(std::uint8_t byte) {
  switch (byte) {
    case 8:
      return "Backspace";
    case 13:
      return "Enter";
    case 27:
      return "Esc";
    case ' ':
      return "Space";
    default:
      break;
  }
  // The control keys with names of their own have returned by now; the others take caret form, so
  // 1 gives "^A" and 9 gives "^I".
  if (byte < 0x20) return std::string("^") + static_cast<char>('@' + byte);
  if (byte < 0x7F) return std::string(1, static_cast<char>(byte));
  char hex[8];
  // Bytes from 0x7F up are written as an escape, 0x7F as "\x7F": four characters and the closing
  // null, which fit the buffer.
  std::snprintf(hex, sizeof hex, "\\x%02X", byte);
  return hex;
}

const char* named_key_name(Key key) {
  switch (key) {
    case Key::up:
      return "Up";
    case Key::down:
      return "Down";
    case Key::left:
      return "Left";
    case Key::right:
      return "Right";
    case Key::home:
      return "Home";
    case Key::end:
      return "End";
    case Key::page_up:
      return "PgUp";
    case Key::page_down:
      return "PgDn";
    case Key::insert:
      return "Insert";
    case Key::delete_key:
      return "Delete";
    case Key::ctrl_left:
      return "Ctrl+Left";
    case Key::ctrl_right:
      return "Ctrl+Right";
    case Key::ctrl_home:
      return "Ctrl+Home";
    case Key::ctrl_end:
      return "Ctrl+End";
    case Key::ctrl_page_up:
      return "Ctrl+PgUp";
    case Key::ctrl_page_down:
      return "Ctrl+PgDn";
    case Key::ctrl_enter:
      return "Ctrl+Enter";
    case Key::ctrl_print_screen:
      return "Ctrl+PrtSc";
    case Key::ctrl_break:
      return "Ctrl+Break";
    case Key::ctrl_2:
      return "Ctrl+2";
    case Key::shift_tab:
      return "Shift+Tab";
    case Key::no_cp437_form:
      return "NoCp437";
    case Key::other:
      return "Other";
    // Characters, function keys and Alt combinations are named by key_name before it gets here; a
    // value without a case shows as "?".
    default:
      return "?";
  }
}

}  // namespace

std::string key_name(const Keystroke& key) {
  switch (key.key) {
    case Key::character:
      return character_name(key.character);
    case Key::function:
      return modifier_prefix(key.modifiers) + "F" + std::to_string(key.function_number);
    case Key::alt:
      return "Alt+" + std::string(1, static_cast<char>(key.character));
    default:
      break;
  }
  // A named key carries nothing else; show it when it does.
  const bool bare = key.character == 0 && key.function_number == 0 && key.modifiers == Modifiers{};
  // The suffix makes a comparison with the plain name fail, so a decoder that leaves a character,
  // number or modifier behind is noticed.
  return std::string(named_key_name(key.key)) + (bare ? "" : "(with stray fields)");
}

std::string key_names(const std::deque<Keystroke>& keys) {
  std::string names;
  for (const Keystroke& key : keys) {
    // No blank leads or trails, and no keys give an empty string. A typed space appears as
    // "Space", so it cannot be taken for a separator.
    if (!names.empty()) names += ' ';
    names += key_name(key);
  }
  return names;
}

}  // namespace bbs::testing
