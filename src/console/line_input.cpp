#include "console/line_input.h"

#include <optional>
#include <utility>

#include "console/answer_judging.h"
#include "console/error_locations.h"
#include "console/error_messages.h"
#include "console/line_echo.h"
#include "console/line_editor.h"
#include "console/program_end.h"
#include "host/host.h"

namespace bbs {
namespace {

constexpr std::string_view kRedoMessage = "Redo from start";
constexpr std::string_view kBreakMark = "*Break*";

// An attempt as the keyboard feeds it.
struct Attempt {
  LineAttempt line;
  std::optional<Keystroke> held;  // a key read ahead while collecting a group of characters
};

// The next keystroke of the attempt. When none is waiting the cursor is shown at the editing
// position, in the shape of the mode, until one arrives; it is hidden again while keys are
// handled.
Keystroke next_key(TextConsole& console, Attempt& attempt) {
  if (attempt.held) return *std::exchange(attempt.held, std::nullopt);
  Host& host = console.host;
  place_cursor(console, attempt.line.screen, attempt.line.edit.cursor);
  if (!host.key_waiting()) {
    console.cursor_visible = true;
    console.cursor_shape =
        attempt.line.edit.insert_mode ? CursorShape::lower_half : CursorShape::underline;
    present(console);
  }
  Keystroke key;
  for (;;) {
    const KeyRead read = host.read_key(-1, key);
    if (read == KeyRead::key) break;
    if (read == KeyRead::end_of_input) {
      console.cursor_visible = false;
      fatal_error_report(console, kInputPastEndOfFile, kLocationLineInput);
    }
    handle_host_events(console);
  }
  console.cursor_visible = false;
  return key;
}

// The group of characters entered with `first`: it and the character keys waiting right behind
// it (see join_character_group). The key that ends the group is held back for the next read.
std::string collect_group(TextConsole& console, Attempt& attempt, std::uint8_t first) {
  std::string group(1, static_cast<char>(first));
  Host& host = console.host;
  while (host.key_waiting()) {
    Keystroke next;
    host.read_key(0, next);
    if (!join_character_group(group, next)) {
      attempt.held = next;
      break;
    }
  }
  return group;
}

[[noreturn]] void break_at_prompt(TextConsole& console, const Attempt& attempt) {
  place_cursor(console, attempt.line.screen, attempt.line.edit.text.size());
  console.host.discard_pending_keys();
  write_plain(console, kBreakMark);
  break_program(console);
}

// Edits one line until Enter and returns it, the cursor on the cell after its end.
//
// Enter with the cursor on an earlier row of a line that wraps: the cursor goes to the end of
// the text first, so the newline and a "Redo from start" after it start below the line's last
// row and never overwrite any of the line on screen.
std::string edit_line(TextConsole& console) {
  Attempt attempt;
  attempt.line.screen = start_line_echo(console);
  for (;;) {
    const Keystroke key = next_key(console, attempt);
    const std::string characters = binding_of(key).action == EditAction::enter_character
                                       ? collect_group(console, attempt, key.character)
                                       : std::string();
    switch (act_on_key(console, attempt.line, key, characters)) {
      case KeyOutcome::editing:
        break;
      case KeyOutcome::accepted:
        place_cursor(console, attempt.line.screen, attempt.line.edit.text.size());
        return attempt.line.edit.text;
      case KeyOutcome::broken:
        break_at_prompt(console, attempt);
    }
  }
}

}  // namespace

KeyOutcome act_on_key(TextConsole& console, LineAttempt& attempt, const Keystroke& key,
                      std::string_view characters) {
  const KeyBinding binding = binding_of(key);
  if (binding.ends_insert) attempt.edit.insert_mode = false;
  switch (binding.action) {
    case EditAction::enter_character:
      if (!enter_characters(attempt.edit, characters)) sound_bell(console);
      break;
    case EditAction::accept:
      return KeyOutcome::accepted;
    case EditAction::toggle_label_line:
      set_label_line(console, !console.label_line);
      break;
    case EditAction::break_key:
      return KeyOutcome::broken;
    case EditAction::bell:
      sound_bell(console);
      break;
    case EditAction::nothing:
      break;
    default:
      if (!apply_edit(attempt.edit, binding.action)) sound_bell(console);
  }
  echo_line(console, attempt.screen, attempt.edit.text);
  return KeyOutcome::editing;
}

std::string input_line(TextConsole& console, std::string_view prompt) {
  for (;;) {
    for (char c : prompt) put_character(console, static_cast<std::uint8_t>(c));
    const Judgement judgement = judge_answer(edit_line(console));
    new_line(console);
    if (judgement.accepted) return judgement.answer;
    // The row below the refused line stays as it was.
    new_line(console);
    print_line(console, kRedoMessage);
  }
}

}  // namespace bbs
