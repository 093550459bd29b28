/*
 * Turns keystrokes into edit actions and applies those actions to a line of text with a cursor.
 * binding_of sorts a keystroke into an action and a flag, passing plain bytes on to
 * binding_of_byte, so that a Ctrl code and the named key for the same job give the same binding.
 * Text goes in through enter_characters, which alone checks the length limit; the other changes go
 * through apply_edit, which calls it for a tab or a blank. The code relies on the cursor staying
 * between 0 and the text's length, and each edit keeps it there.
 */
#include "console/line_editor.h"

#include <algorithm>

namespace bbs {
namespace {

constexpr std::size_t kTabWidth = 8;

// Control bytes typed with Ctrl. Those not named here are entered as characters.
constexpr std::uint8_t kCtrlB = 2;
constexpr std::uint8_t kCtrlC = 3;
constexpr std::uint8_t kCtrlE = 5;
constexpr std::uint8_t kCtrlF = 6;
constexpr std::uint8_t kCtrlG = 7;
constexpr std::uint8_t kBackspace = 8;  // also Ctrl+H
constexpr std::uint8_t kTab = 9;        // also Ctrl+I
constexpr std::uint8_t kCtrlJ = 10;
constexpr std::uint8_t kCtrlK = 11;
constexpr std::uint8_t kCtrlL = 12;
constexpr std::uint8_t kEnter = 13;  // also Ctrl+M
constexpr std::uint8_t kCtrlN = 14;
constexpr std::uint8_t kCtrlR = 18;
constexpr std::uint8_t kCtrlT = 20;
constexpr std::uint8_t kCtrlU = 21;
constexpr std::uint8_t kEscape = 27;
constexpr std::uint8_t kCtrlBackslash = 28;
constexpr std::uint8_t kCtrlRightBracket = 29;
constexpr std::uint8_t kCtrlCaret = 30;
constexpr std::uint8_t kCtrlUnderscore = 31;

// keeps and ends differ only in the flag beside the action. The flag belongs to the key, not to
// the action: Ctrl+J does nothing with it set, and a plain function key does nothing with it
// clear.
constexpr KeyBinding keeps(EditAction action) {
  return {action, false};
}
constexpr KeyBinding ends(EditAction action) {
  return {action, true};
}

KeyBinding binding_of_byte(std::uint8_t byte) {
  switch (byte) {
    case 0:  // Ctrl+2 from redirected input
    case kCtrlG:
    case kCtrlL:
    case kCtrlCaret:
    case kCtrlUnderscore:
      return keeps(EditAction::bell);
    case kCtrlB:
      return ends(EditAction::word_left);
    case kCtrlC:
      return keeps(EditAction::break_key);
    case kCtrlE:
      return ends(EditAction::delete_to_end);
    case kCtrlF:
      return ends(EditAction::word_right);
    case kBackspace:
      return keeps(EditAction::delete_left);
    case kTab:
      return keeps(EditAction::tab);
    case kCtrlJ:
      return ends(EditAction::nothing);
    case kCtrlK:
      return ends(EditAction::move_home);
    case kEnter:
      return ends(EditAction::accept);
    case kCtrlN:
      return ends(EditAction::move_end);
    case kCtrlR:
      return keeps(EditAction::toggle_insert);
    case kCtrlT:
      return keeps(EditAction::toggle_label_line);
    case kCtrlU:
    case kEscape:
      return ends(EditAction::erase_line);
    case kCtrlBackslash:
      return ends(EditAction::move_right);
    case kCtrlRightBracket:
      return ends(EditAction::move_left);
    default:
      // Printable characters, the remaining Ctrl letters and byte 127.
      return keeps(EditAction::enter_character);
  }
}

// Alt with a letter, a digit, '-' or '=' sounds the bell; Alt with any other key does nothing.
bool is_alt_key_with_bell(std::uint8_t character) {
  return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
         (character >= '0' && character <= '9') || character == '-' || character == '=';
}

// ASCII letters and digits only, so blanks, punctuation and bytes above 127 all separate words.
bool is_word_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

bool word_begins_at(const std::string& text, std::size_t index) {
  return is_word_character(text[index]) && (index == 0 || !is_word_character(text[index - 1]));
}

// Steps back before testing, so a cursor already on the first letter of a word goes to the word
// before. In "one two" it goes from 6 to 4, and from 4 to 0. Without an earlier word it stops at
// 0.
void move_word_left(LineEdit& edit) {
  std::size_t index = edit.cursor;
  while (index > 0) {
    --index;
    if (word_begins_at(edit.text, index)) break;
  }
  edit.cursor = index;
}

// Steps forward before testing, so the word under the cursor is left even from its first letter.
// In "one two" it goes from 0 to 4, and from 4 to 7, the end of the text, as no further word
// begins.
void move_word_right(LineEdit& edit) {
  std::size_t index = edit.cursor;
  while (index < edit.text.size()) {
    ++index;
    if (index < edit.text.size() && word_begins_at(edit.text, index)) break;
  }
  edit.cursor = index;
}

void delete_left(LineEdit& edit) {
  if (edit.cursor > 0) {
    --edit.cursor;
    edit.text.erase(edit.cursor, 1);
  } else if (!edit.text.empty()) {
    // At the start of the line Backspace takes the character under the cursor instead.
    edit.text.erase(0, 1);
  }
}

}  // namespace

// Every keystroke gets a binding; one with no use here comes back as the bell or as nothing, so
// the result needs no check for a missing one.
KeyBinding binding_of(const Keystroke& key) {
  switch (key.key) {
    case Key::character:
      return binding_of_byte(key.character);
    case Key::left:
      return ends(EditAction::move_left);
    case Key::right:
      return ends(EditAction::move_right);
    case Key::home:
      return ends(EditAction::move_home);
    case Key::end:
      return ends(EditAction::move_end);
    case Key::ctrl_left:
      return ends(EditAction::word_left);
    case Key::ctrl_right:
      return ends(EditAction::word_right);
    case Key::ctrl_end:
      return ends(EditAction::delete_to_end);
    case Key::ctrl_enter:
      return ends(EditAction::nothing);
    case Key::insert:
      return keeps(EditAction::toggle_insert);
    case Key::delete_key:
      return keeps(EditAction::delete_under);
    case Key::ctrl_break:
      return keeps(EditAction::break_key);
    case Key::up:
    case Key::down:
    case Key::page_up:
    case Key::page_down:
    case Key::ctrl_home:
    case Key::ctrl_page_up:
    case Key::ctrl_page_down:
    case Key::shift_tab:
    case Key::ctrl_print_screen:
    case Key::ctrl_2:
    case Key::no_cp437_form:
      return keeps(EditAction::bell);
    case Key::function: {
      const bool modified = key.modifiers.shift || key.modifiers.ctrl || key.modifiers.alt;
      return keeps(modified ? EditAction::bell : EditAction::nothing);
    }
    case Key::alt:
      return keeps(is_alt_key_with_bell(key.character) ? EditAction::bell : EditAction::nothing);
    case Key::other:
      break;
  }
  return keeps(EditAction::nothing);
}

// Adds the next keystroke to a group that enter_characters can then take or refuse as a whole. On
// false the group is unchanged and the keystroke has not been used, so it still has to be handled
// by itself. The cast of its character is sound because only Key::character can bind to
// enter_character.
bool join_character_group(std::string& group, const Keystroke& next) {
  if (group.size() >= kMaxCharacterGroup) return false;
  if (binding_of(next).action != EditAction::enter_character) return false;
  group += static_cast<char>(next.character);
  return true;
}

// Puts in all the characters or none: when the result would pass kMaxLineLength it returns false
// with text and cursor untouched. A cursor beyond the text would make the insert or replace throw.
bool enter_characters(LineEdit& edit, std::string_view characters) {
  const std::size_t count = characters.size();
  // Overwriting lengthens the line only by what runs past its end. With 10 characters, the cursor
  // at 8 and 4 to enter, the new length is 12, against 14 in insert mode.
  const std::size_t new_length =
      edit.insert_mode ? edit.text.size() + count : std::max(edit.text.size(), edit.cursor + count);
  if (new_length > kMaxLineLength) return false;
  if (edit.insert_mode) {
    edit.text.insert(edit.cursor, characters);
  } else {
    // Replaces only as many characters as remain after the cursor: in that example 2 give way to
    // 4.
    edit.text.replace(edit.cursor, std::min(count, edit.text.size() - edit.cursor), characters);
  }
  edit.cursor += count;
  return true;
}

// Returns false only when a tab or a blank at the end does not fit. An action that finds nothing
// to do, such as a move left from 0, still returns true.
bool apply_edit(LineEdit& edit, EditAction action) {
  switch (action) {
    case EditAction::delete_left:
      delete_left(edit);
      break;
    case EditAction::delete_under:
      if (edit.cursor < edit.text.size()) edit.text.erase(edit.cursor, 1);
      break;
    case EditAction::tab:
      // Fills up to the next multiple of 8: 6 blanks from cursor 10, and a full 8 from cursor 8.
      // In overwrite mode the blanks replace the characters they pass over.
      return enter_characters(edit, std::string(kTabWidth - edit.cursor % kTabWidth, ' '));
    case EditAction::erase_line:
      edit.text.clear();
      edit.cursor = 0;
      break;
    case EditAction::delete_to_end:
      // With the cursor at the end this erases nothing, which erase allows for a position equal to
      // the length.
      edit.text.erase(edit.cursor);
      break;
    case EditAction::move_left:
      if (edit.cursor > 0) --edit.cursor;
      break;
    case EditAction::move_right:
      // Right at the end of the line lengthens it by a blank.
      if (edit.cursor == edit.text.size()) return enter_characters(edit, " ");
      ++edit.cursor;
      break;
    case EditAction::move_home:
      edit.cursor = 0;
      break;
    case EditAction::move_end:
      edit.cursor = edit.text.size();
      break;
    case EditAction::word_left:
      move_word_left(edit);
      break;
    case EditAction::word_right:
      move_word_right(edit);
      break;
    case EditAction::toggle_insert:
      edit.insert_mode = !edit.insert_mode;
      break;
    // These leave the line as it is, and true does not mean they were carried out: a character,
    // for one, is entered through enter_characters, as this function is not given it.
    case EditAction::enter_character:
    case EditAction::accept:
    case EditAction::toggle_label_line:
    case EditAction::break_key:
    case EditAction::bell:
    case EditAction::nothing:
      break;
  }
  return true;
}

}  // namespace bbs
