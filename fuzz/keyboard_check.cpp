#include "keyboard_check.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>
#include <sstream>
#include <vector>

#include "console/answer_judging.h"
#include "console/line_input.h"
#include "console/text_console.h"
#include "host/headless_host.h"
#include "keys/key_decoder.h"
#include "show/intro_sequence.h"

namespace bbs::fuzz {
namespace {

// The show's prompt stands over a picture in a colour nothing typed uses (its background is
// blue; the prompt's colours keep a black one).
constexpr Cell kPictureCell{'.', 0x1E};
constexpr std::string_view kRedoMessage = "Redo from start";
constexpr std::string_view kBreakMark = "*Break*";

std::deque<Keystroke> decode_in_pieces(std::span<const std::uint8_t> bytes, std::size_t split) {
  KeyDecoder decoder;
  std::deque<Keystroke> keys;
  decode_keys(decoder, bytes.first(split), keys);
  decode_keys(decoder, bytes.subspan(split), keys);
  flush_key_decoder(decoder, keys);
  return keys;
}

std::deque<Keystroke> decode_byte_by_byte(std::span<const std::uint8_t> bytes) {
  KeyDecoder decoder;
  std::deque<Keystroke> keys;
  for (std::size_t i = 0; i < bytes.size(); ++i) decode_keys(decoder, bytes.subspan(i, 1), keys);
  flush_key_decoder(decoder, keys);
  return keys;
}

// Every control keystroke stands for a control byte of the input: 127 and 8 are both
// Backspace (8), byte 0 is Ctrl+2, and a lone Esc may come from the flush at the end.
std::string controls_not_from_input(std::span<const std::uint8_t> bytes,
                                    const std::deque<Keystroke>& keys) {
  int typed[32] = {};
  for (const std::uint8_t byte : bytes) {
    if (byte < 32) ++typed[byte];
    if (byte == 0x7F) ++typed[8];
  }
  int emitted[32] = {};
  for (const Keystroke& key : keys) {
    if (key.key == Key::character && key.character < 32) ++emitted[key.character];
    if (key.key == Key::ctrl_2) ++emitted[0];
    if (key.key == Key::character && key.character == 0x7F) return "byte 127 came out as itself";
  }
  for (int c = 0; c < 32; ++c) {
    if (emitted[c] > typed[c]) {
      return "control " + std::to_string(c) + " came out " + std::to_string(emitted[c]) +
             " times from " + std::to_string(typed[c]) + " in the input";
    }
  }
  return {};
}

// ESC [ or ESC O (with an Alt ESC before it or not), parameter and intermediate bytes from the
// input, a final byte, then 'x'. '$' is left out: it ends rxvt's Shift forms.
std::string whole_sequence_failure(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 2) return {};
  const std::uint8_t choice = bytes[0];
  const std::uint8_t introducer = (choice & 1) != 0 ? 'O' : '[';
  std::vector<std::uint8_t> sequence;
  if ((choice & 2) != 0) sequence.push_back(0x1B);
  sequence.push_back(0x1B);
  sequence.push_back(introducer);
  const std::span<const std::uint8_t> body = bytes.subspan(2);
  for (const std::uint8_t byte : body) {
    const auto mapped = static_cast<std::uint8_t>(0x20 + byte % 0x20);
    sequence.push_back(mapped == '$' ? '#' : mapped);
  }
  auto final = static_cast<std::uint8_t>(0x40 + bytes[1] % 0x3F);
  if (body.empty() && introducer == '[' && final == '[') final = ']';  // ESC [ [ is not whole
  sequence.push_back(final);
  sequence.push_back('x');

  KeyDecoder decoder;
  std::deque<Keystroke> keys;
  if (decode_keys(decoder, sequence, keys) != DecodeStatus::complete) {
    return "a whole sequence and 'x' leave the decoder waiting for more";
  }
  if (keys.empty() || keys.back() != character_key('x')) return "the 'x' after a sequence is lost";
  keys.pop_back();
  if (keys.size() > 1) return "a whole sequence gives more than one key";
  for (const Keystroke& key : keys) {
    if (key.key == Key::character) return "a whole sequence gives a character";
  }
  return {};
}

std::string decoder_failure(std::span<const std::uint8_t> bytes,
                            const std::deque<Keystroke>& whole) {
  if (decode_byte_by_byte(bytes) != whole) return "byte by byte decodes otherwise than in one read";
  if (!bytes.empty()) {
    const std::size_t split = bytes[0] % (bytes.size() + 1);
    if (decode_in_pieces(bytes, split) != whole) {
      return "two reads split at byte " + std::to_string(split) + " decode otherwise than one";
    }
  }
  if (std::string failure = controls_not_from_input(bytes, whole); !failure.empty()) return failure;
  return whole_sequence_failure(bytes);
}

struct Place {
  int row;
  int column;
};

// The cell of the line's character at `index`, counted afresh from the line's start: the line
// runs on from its first cell to column 80, then on from column 1 of each row it reached.
// Row 0 is a row scrolled off the top; nullopt when `index` lies past the rows reached.
std::optional<Place> cell_of(const LineOnScreen& screen, std::size_t index) {
  const std::size_t offset = static_cast<std::size_t>(screen.start_column - 1) + index;
  const std::size_t row_index = offset / kColumns;
  if (row_index >= screen.rows.size()) return std::nullopt;
  return Place{screen.rows[row_index], static_cast<int>(offset % kColumns) + 1};
}

std::string describe_cell(const Cell& cell) {
  std::ostringstream s;
  s << "character " << int{cell.character} << " attribute 0x" << std::hex << int{cell.attribute};
  return s.str();
}

// The page before a keystroke with rows 1 to 24 scrolled up `scrolls` times, as new_line does,
// the rows that come in blank in `attribute`.
VideoBuffer scrolled(const VideoBuffer& page, int scrolls, std::uint8_t attribute) {
  VideoBuffer out = page;
  for (int row = 1; row <= kScrollRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const int from = row + scrolls;
      out.at(row, column) = from <= kScrollRows ? page.at(from, column) : Cell{' ', attribute};
    }
  }
  return out;
}

// One line typed at the prompt, keystroke by keystroke.
class PromptLine {
 public:
  explicit PromptLine(TextConsole& console) : console_(console) {
    for (char c : kPrompt) put_character(console_, static_cast<std::uint8_t>(c));
    attempt_.screen = start_line_echo(console_);
  }

  // Acts on `key`, entering `characters` with it, and checks the line and the page after it.
  std::string type(const Keystroke& key, std::string_view characters, KeyOutcome& outcome) {
    const VideoBuffer before = console_.page();
    const std::vector<int> rows_before = attempt_.screen.rows;
    outcome = act_on_key(console_, attempt_, key, characters);
    if (outcome != KeyOutcome::editing) return {};
    if (std::string failure = line_failure(); !failure.empty()) return failure;
    if (std::string failure = page_failure(); !failure.empty()) return failure;
    return changed_cells_failure(before, rows_before);
  }

  // Enter: the cursor after the line, the line judged, and the rows after it as the prompt
  // leaves them.
  void accept() {
    place_after_line();
    const Judgement judgement = judge_answer(attempt_.edit.text);
    new_line(console_);
    if (judgement.accepted) return;
    new_line(console_);
    print_line(console_, kRedoMessage);
  }

  // The break mark after the typed text. The program would end here; the next line is typed
  // below it instead.
  void break_line() {
    place_after_line();
    write_plain(console_, kBreakMark);
    new_line(console_);
  }

 private:
  void place_after_line() { place_cursor(console_, attempt_.screen, attempt_.edit.text.size()); }

  std::string line_failure() {
    const LineEdit& edit = attempt_.edit;
    if (edit.text.size() > kMaxLineLength) {
      return "the line holds " + std::to_string(edit.text.size()) + " bytes";
    }
    if (edit.text.find('\0') != std::string::npos) return "the line holds byte 0";
    if (edit.cursor > edit.text.size()) {
      return "the cursor at " + std::to_string(edit.cursor) + " is past the line's " +
             std::to_string(edit.text.size()) + " bytes";
    }
    for (const int row : attempt_.screen.rows) {
      if (row < 0 || row > kRows) return "the line reached row " + std::to_string(row);
    }
    // Where the prompt shows the cursor while it waits for the next key.
    if (!cell_of(attempt_.screen, edit.cursor)) return "the cursor's cell is on no row reached";
    place_cursor(console_, attempt_.screen, edit.cursor);
    if (console_.cursor_row < 0 || console_.cursor_row > kRows || console_.cursor_column < 1 ||
        console_.cursor_column > kColumns) {
      return "the cursor is placed at row " + std::to_string(console_.cursor_row) + " column " +
             std::to_string(console_.cursor_column);
    }
    return {};
  }

  // Each character of the line in its cell in the current attribute, and blanks in the cells
  // it has left since it was longer.
  std::string page_failure() {
    const std::string& text = attempt_.edit.text;
    longest_ = std::max(longest_, text.size());
    for (std::size_t i = 0; i < longest_; ++i) {
      const std::optional<Place> at = cell_of(attempt_.screen, i);
      if (!at) return "character " + std::to_string(i) + " of the line is on no row reached";
      if (at->row == 0) continue;
      const Cell want{i < text.size() ? static_cast<std::uint8_t>(text[i]) : std::uint8_t{' '},
                      console_.attribute};
      const Cell got = console_.page().at(at->row, at->column);
      if (got != want) {
        return "row " + std::to_string(at->row) + " column " + std::to_string(at->column) +
               " holds " + describe_cell(got) + " for cell " + std::to_string(i) +
               " of the line, want " + describe_cell(want);
      }
    }
    return {};
  }

  // A cell the keystroke changed holds the current attribute; any other is where it was, moved
  // up by the scrolls the line made.
  std::string changed_cells_failure(const VideoBuffer& before,
                                    const std::vector<int>& rows_before) {
    const int scrolls = rows_before.front() - attempt_.screen.rows.front();
    if (scrolls < 0) return "the line's first row moved down";
    const VideoBuffer expected =
        scrolls == 0 ? before : scrolled(before, scrolls, console_.attribute);
    const VideoBuffer& page = console_.page();
    for (int row = 1; row <= kRows; ++row) {
      // Most keystrokes change a row or two: the others are passed over whole.
      if (std::memcmp(&page.at(row, 1), &expected.at(row, 1), kColumns * sizeof(Cell)) == 0) {
        continue;
      }
      for (int column = 1; column <= kColumns; ++column) {
        const Cell& got = page.at(row, column);
        if (got != expected.at(row, column) && got.attribute != console_.attribute) {
          return "row " + std::to_string(row) + " column " + std::to_string(column) +
                 " was changed to " + describe_cell(got) + ", not in the current attribute";
        }
      }
    }
    return {};
  }

  TextConsole& console_;
  LineAttempt attempt_;
  std::size_t longest_ = 0;  // the most characters the line has held on the page
};

// Types `keys` at the prompt line after line, as the prompt takes them: characters waiting
// right behind a character key are entered with it (join_character_group).
std::string prompt_failure(const std::deque<Keystroke>& keys) {
  HeadlessHost host;
  TextConsole console{host};
  for (Cell& cell : console.page().cells) cell = kPictureCell;
  int foreground = 15;
  set_foreground(console, foreground);
  locate(console, kPromptRow, kPromptColumn);
  std::size_t next = 0;
  int line_number = 1;
  while (next < keys.size()) {
    PromptLine line(console);
    for (;;) {
      if (next == keys.size()) return {};
      const Keystroke key = keys[next++];
      std::string characters;
      if (binding_of(key).action == EditAction::enter_character) {
        characters += static_cast<char>(key.character);
        while (next < keys.size() && join_character_group(characters, keys[next])) ++next;
      }
      KeyOutcome outcome = KeyOutcome::editing;
      if (std::string failure = line.type(key, characters, outcome); !failure.empty()) {
        return "line " + std::to_string(line_number) + ", keystroke " + std::to_string(next) +
               ": " + failure;
      }
      if (outcome == KeyOutcome::accepted) line.accept();
      if (outcome == KeyOutcome::broken) line.break_line();
      if (outcome != KeyOutcome::editing) break;
    }
    // Each line in a colour of its own, so a cell left in an earlier line's colour shows.
    foreground = (foreground + 5) % 32;
    set_foreground(console, foreground);
    ++line_number;
  }
  return {};
}

// Redirected input as the keyboard takes it.
std::deque<Keystroke> redirected_keys(std::span<const std::uint8_t> bytes) {
  std::deque<Keystroke> keys;
  decode_redirected_bytes(bytes, keys);
  return keys;
}

}  // namespace

std::string keyboard_failure(std::span<const std::uint8_t> input) {
  const std::deque<Keystroke> decoded = decode_in_pieces(input, input.size());
  if (std::string failure = decoder_failure(input, decoded); !failure.empty()) {
    return "key decoder: " + failure;
  }
  if (std::string failure = prompt_failure(decoded); !failure.empty()) {
    return "prompt fed by a terminal: " + failure;
  }
  if (std::string failure = prompt_failure(redirected_keys(input)); !failure.empty()) {
    return "prompt fed by redirected input: " + failure;
  }
  return {};
}

}  // namespace bbs::fuzz
