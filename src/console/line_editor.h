// The line being edited at the prompt and the editing operations on it. They change only the
// text, the cursor index and the insert mode; drawing the line is line_echo's job, so the
// editor runs and is tested without a terminal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "keys/keystroke.h"

namespace bbs {

// The longest line the editor holds.
inline constexpr std::size_t kMaxLineLength = 255;

// Typed-ahead characters are entered into the line in groups of at most this many.
inline constexpr std::size_t kMaxCharacterGroup = 16;

struct LineEdit {
  std::string text;          // code page 437 bytes, never byte 0, at most kMaxLineLength
  std::size_t cursor = 0;    // 0 to text.size(): the index the next character goes to
  bool insert_mode = false;  // off: a typed character replaces the one under the cursor
};

// What a key does at the prompt.
enum class EditAction {
  enter_character,  // the keystroke's byte goes into the line
  delete_left,      // Backspace
  delete_under,     // Delete
  tab,
  erase_line,
  delete_to_end,
  move_left,
  move_right,
  move_home,
  move_end,
  word_left,
  word_right,
  toggle_insert,
  accept,             // Enter
  toggle_label_line,  // Ctrl+T
  break_key,          // Ctrl+C, Ctrl+Break
  bell,               // a key the editor answers with the bell only
  nothing,            // no effect at all (insert mode may still end)
};

struct KeyBinding {
  EditAction action = EditAction::nothing;
  bool ends_insert = false;  // insert mode is switched off before the action
};

// The one key table of the editor.
KeyBinding binding_of(const Keystroke& key);

// Characters typed ahead are entered together: a character key and the character keys waiting
// right behind it, in order, kMaxCharacterGroup in all at most. Adds `next`, the key waiting
// right behind `group`, to it and returns true when it belongs to the group; false, `group`
// unchanged, when the group is full or `next` enters no character (the group ends before it).
bool join_character_group(std::string& group, const Keystroke& next);

// Enters `characters` at the cursor in the current mode and moves the cursor past them. A group
// that would make the line longer than kMaxLineLength is refused whole: false, nothing changed.
bool enter_characters(LineEdit& edit, std::string_view characters);

// Carries out an editing action (anything but accept, toggle_label_line, break_key, bell and
// nothing, which are the prompt's to act on). False when the action is refused for the length
// limit (Tab, Right at the end): the prompt then sounds the bell.
bool apply_edit(LineEdit& edit, EditAction action);

}  // namespace bbs
