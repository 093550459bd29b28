// The prompt driven by keystroke scripts on a real host terminal (a pipe for the keyboard, a
// file for the screen), its output read back through the terminal emulator.
#include "console/line_input.h"

#include <vterm.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/redirected_host.h"
#include "support/vterm_screen.h"

namespace bbs {
namespace {

// Each test builds a PromptRun, whose constructor covers the page with dots and queues a key
// script or hands raw bytes to the pipe, and then calls answer() to run input_line on them. The
// checks afterwards read two places: the console's page and cursor, and the bytes sent to the
// output file, which a fresh EmulatedTerminal replays. The order matters, since the page holds
// only the picture until answer() has run. Where input_line ends the process, the call happens in
// a child of the test, so only the output file shows what it did.
constexpr std::string_view kPromptText = "Press [Enter]";
constexpr int kPromptColumn = 35;
// The prompt's 13 characters fill columns 35 to 47. This value has to follow any change to the
// prompt's text or column, and the literal columns in the tests, such as 79, 50 and 51, rest on it
// too.
constexpr int kLineColumn = 48;  // the first column after the prompt
// A dot marks a cell the prompt never wrote, which sets it apart from a cell that was written and
// then blanked.
constexpr std::uint8_t kPictureCharacter = '.';
constexpr std::uint8_t kPictureAttribute = 0x1E;  // yellow on blue: unlike anything typed

// One step of a key script: typed characters, one byte a key, or one key without a character.
struct Step {
  std::vector<Keystroke> keys;
  // Needed beside the std::string constructor: going from a literal through std::string to Step
  // would take two user-defined conversions, and a braced list allows only one for each element.
  Step(const char* typed) : Step(std::string(typed)) {}
  Step(const std::string& typed) {
    // The cast keeps bytes above 127 positive where char is signed, so '\x82' becomes 130.
    for (char c : typed) keys.push_back(character_key(static_cast<std::uint8_t>(c)));
  }
  Step(Key key) : keys{named_key(key)} {}
  Step(Keystroke key) : keys{key} {}
};

// Joins the steps in order into one flat key list. The constructors of Step are implicit, so text,
// named keys and finished keystrokes can be mixed in one list. Enter isn't added here: a script
// without it runs out of input instead of returning an answer.
std::vector<Keystroke> script(std::initializer_list<Step> steps) {
  std::vector<Keystroke> keys;
  for (const Step& step : steps) keys.insert(keys.end(), step.keys.begin(), step.keys.end());
  return keys;
}

// Keeps the low five bits, as a terminal does for Ctrl: 'R' (0x52) gives 0x12. Editing keys that
// are control characters are written this way too: ctrl('H') is Backspace (8), ctrl('I') Tab (9)
// and ctrl('[') Esc (27).
Keystroke ctrl(char key) {
  return character_key(static_cast<std::uint8_t>(key & 0x1F));
}
// The character travels unchanged beside Key::alt, so the case of a letter matters to the caller:
// alt('x') carries a lower-case x.
Keystroke alt(char key) {
  return Keystroke{Key::alt, static_cast<std::uint8_t>(key)};
}
// The character field stays 0 and the number goes in the field after it. Without the second
// argument no modifier is set.
Keystroke function_key(int number, Modifiers modifiers = {}) {
  return Keystroke{Key::function, 0, static_cast<std::uint8_t>(number), modifiers};
}

const Keystroke kEnter = character_key('\r');

// The show's prompt in bright white over a picture of dots, its keystrokes already typed: queued
// as the key decoder leaves them, or piped as raw bytes.
struct PromptRun {
  // Declared before console because console is built on redirected.host; members are constructed
  // in this order and destroyed in the reverse one.
  testing::RedirectedHost redirected;
  TextConsole console;

  // Sets up everything but doesn't start the prompt, so a test can still change the page before
  // calling answer(). The tests pass either keys or piped bytes, not both; with both empty, the
  // prompt would find no input at all.
  explicit PromptRun(const std::vector<Keystroke>& keys, std::string_view piped = "", int row = 19)
      : redirected(piped), console(redirected.host) {
    for (Cell& cell : console.page().cells) cell = Cell{kPictureCharacter, kPictureAttribute};
    // Colour 15 on black is the attribute 0x0F that the tests look for in the cells the prompt
    // wrote.
    set_foreground(console, 15);
    locate(console, row, kPromptColumn);
    // Putting keys straight into the queue bypasses the decoding of bytes, so a script can hold
    // keys such as Ctrl+End without spelling out their escape sequences.
    for (const Keystroke& key : keys) redirected.host.core.keys.queue.push_back(key);
  }

  // Returns only once a line has been accepted. If the keys run out first, or a break key comes,
  // the process exits, so those tests call it inside EXPECT_EXIT.
  std::string answer() { return input_line(console, kPromptText); }

  // Columns `first` to `first + count - 1` of `row` as the page holds them.
  std::string page_text(int row, int first, int count = 20) const {
    // Page characters are single code page 437 bytes, so the result compares directly with
    // literals such as "\x82". Rows and columns count from 1.
    std::string text;
    for (int column = first; column < first + count; ++column) {
      text += static_cast<char>(console.page().at(row, column).character);
    }
    return text;
  }

  // Brings the terminal up to date and reads everything sent back through the emulator.
  void show_on(testing::EmulatedTerminal& terminal) {
    // Must come before the output is read, or changes made to the page but not yet sent would be
    // absent from the terminal.
    present(console);
    terminal.feed(redirected.output());
  }
};

// `text` followed by the picture's dots, `width` characters in all.
std::string over_picture(std::string_view text, std::size_t width = 20) {
  // The default width equals the default count of page_text, so the two compare directly: "ac "
  // becomes "ac " and 17 dots. Text longer than the width is returned whole, not cut.
  std::string row(text);
  row.resize(std::max(width, text.size()), static_cast<char>(kPictureCharacter));
  return row;
}

struct EditCase {
  std::string_view name;
  std::vector<Keystroke> keys;  // Enter follows
  std::string answer;
  // A trailing blank here is significant: a character deleted from the line leaves a blank cell,
  // and the picture's dot doesn't come back.
  std::string line_on_screen;  // row 19 from the line's first column, over the picture
};

TEST(LineInput, EditingKeysInBothModes) {
  // Tab stops count from the start of the line, not from the screen column: after ab, Tab enters 6
  // blanks, and from the second position it enters 7. In overwrite mode those 7 replace a to g and
  // leave hij. In the word case the words are a, b and c9, so Ctrl+F lands on b and then on c. Its
  // literal is split after \x82 because c and 9 are hex digits and would otherwise join the
  // escape.
  const EditCase cases[] = {
      {"typed characters echo", script({"abc"}), "abc", "abc"},
      {"overwrite replaces", script({"abc", Key::home, "X"}), "Xbc", "Xbc"},
      {"Insert shifts the rest right", script({"abc", Key::home, Key::insert, "XY"}), "XYabc",
       "XYabc"},
      {"Ctrl+R switches insert on and off",
       script({"abc", Key::home, ctrl('R'), "X", ctrl('R'), "Y"}), "XYbc", "XYbc"},
      {"Ctrl letters and byte 127 are entered and show as glyphs",
       script({"a", ctrl('A'), ctrl('D'), ctrl('O'), ctrl('P'), ctrl('Q'), ctrl('S'), ctrl('V'),
               ctrl('W'), ctrl('X'), ctrl('Y'), ctrl('Z'), character_key(127)}),
       "a\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a\x7f",
       "a\x01\x04\x0f\x10\x11\x13\x16\x17\x18\x19\x1a\x7f"},

      {"Backspace deletes left of the cursor", script({"abc", Key::left, ctrl('H')}), "ac", "ac "},
      {"Backspace at the start deletes under the cursor, which stays",
       script({"abc", Key::home, ctrl('H'), "X"}), "Xc", "Xc "},
      {"Backspace on an empty line does nothing", script({ctrl('H'), "a"}), "a", "a"},
      {"Backspace keeps insert", script({"abc", Key::left, Key::insert, ctrl('H'), "X"}), "aXc",
       "aXc"},

      {"Delete takes the character under the cursor", script({"abc", Key::home, Key::delete_key}),
       "bc", "bc "},
      {"Delete at the end does nothing", script({"abc", Key::delete_key}), "abc", "abc"},
      {"Delete keeps insert", script({"abc", Key::home, Key::insert, Key::delete_key, "X"}), "Xbc",
       "Xbc"},

      {"Tab blanks to the next multiple of 8", script({"ab", ctrl('I'), "c"}), "ab      c",
       "ab      c"},
      {"Tab at a multiple of 8 enters 8 blanks", script({"\"abcdefg", ctrl('I'), "h"}),
       "abcdefg        h", "\"abcdefg        h"},
      {"Tab inserts in insert mode", script({"xy", Key::left, Key::insert, ctrl('I')}), "x       y",
       "x       y"},
      {"Tab overwrites in overwrite mode",
       script({"\"abcdefghij", Key::home, Key::right, ctrl('I')}), "       hij", "\"       hij"},

      {"Esc erases the line on screen", script({"abc", ctrl('['), "x"}), "x", "x  "},
      {"Ctrl+U erases and ends insert",
       script({"abc", Key::insert, ctrl('U'), "xy", Key::home, "z"}), "zy", "zy "},

      {"Ctrl+E deletes to the end", script({"abcd", Key::left, Key::left, ctrl('E')}), "ab",
       "ab  "},
      {"Ctrl+End deletes to the end and ends insert",
       script({"abcd", Key::left, Key::left, Key::insert, Key::ctrl_end, Key::home, "z"}), "zb",
       "zb  "},

      {"Left moves one left", script({"abc", Key::left, "X"}), "abX", "abX"},
      {"Left at the start stays", script({"ab", Key::home, Key::left, "X"}), "Xb", "Xb"},
      {"Ctrl+] moves left and ends insert", script({"abc", Key::insert, ctrl(']'), "X"}), "abX",
       "abX"},

      {"Right moves one right", script({"abc", Key::home, Key::right, "X"}), "aXc", "aXc"},
      {"Right at the end enters a blank", script({"ab", Key::right, "c"}), "ab c", "ab c"},
      {"Ctrl+\\ at the end enters a blank", script({"\"ab", ctrl('\\')}), "ab ", "\"ab "},
      {"Right ends insert", script({"abc", Key::home, Key::insert, Key::right, "X"}), "aXc", "aXc"},

      {"Home goes to the start and ends insert", script({"abc", Key::insert, Key::home, "X"}),
       "Xbc", "Xbc"},
      {"Ctrl+K goes to the start", script({"abc", ctrl('K'), "X"}), "Xbc", "Xbc"},
      {"End goes to the end and ends insert",
       script({"abc", Key::home, Key::insert, Key::end, Key::left, "X"}), "abX", "abX"},
      {"Ctrl+N goes to the end", script({"abc", Key::home, ctrl('N'), "d"}), "abcd", "abcd"},

      {"Ctrl+Left to the word before", script({"one two", Key::ctrl_left, "X"}), "one Xwo",
       "one Xwo"},
      {"Ctrl+B from inside a word to its start",
       script({"one two", Key::left, Key::left, ctrl('B'), "X"}), "one Xwo", "one Xwo"},
      {"Ctrl+Left twice to the first word",
       script({"one two", Key::ctrl_left, Key::ctrl_left, "X"}), "Xne two", "Xne two"},
      {"Ctrl+Left with no word before goes to the start", script({"\"--", ctrl('B'), "X"}), "X--",
       "X--"},
      {"Ctrl+Left at the start stays", script({"ab", Key::home, Key::ctrl_left, "X"}), "Xb", "Xb"},
      {"Ctrl+Right to the next word", script({"one two", Key::home, Key::ctrl_right, "X"}),
       "one Xwo", "one Xwo"},
      {"Ctrl+F past the last word goes to the end",
       script({"one two", Key::home, ctrl('F'), ctrl('F'), "X"}), "one twoX", "one twoX"},
      {"only ASCII letters and digits make words",
       script({"a-b\x82"
               "c9",
               Key::home, ctrl('F'), "X", ctrl('F'), "Y"}),
       "a-X\x82Y9", "a-X\x82Y9"},
      {"word moves end insert", script({"ab cd", Key::insert, ctrl('B'), "X"}), "ab Xd", "ab Xd"},

      {"Ctrl+J only ends insert", script({"abc", Key::left, Key::insert, ctrl('J'), "X"}), "abX",
       "abX"},
      {"Ctrl+Enter only ends insert", script({"abc", Key::left, Key::insert, Key::ctrl_enter, "X"}),
       "abX", "abX"},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Keystroke> keys = c.keys;
    keys.push_back(kEnter);
    PromptRun run(keys);
    // Runs the prompt, so it has to stand before the checks of the page and cursor below.
    EXPECT_EQ(run.answer(), c.answer);
    EXPECT_EQ(run.page_text(19, kPromptColumn, 13), kPromptText);
    EXPECT_EQ(run.page_text(19, kLineColumn), over_picture(c.line_on_screen));
    EXPECT_EQ(run.console.page().at(19, kLineColumn).attribute, 0x0F);
    // No line in the table reaches column 80, so Enter always ends one row below the prompt.
    EXPECT_EQ(run.console.cursor_row, 20);
    EXPECT_EQ(run.console.cursor_column, 1);
    EXPECT_FALSE(run.console.cursor_visible);
    testing::EmulatedTerminal terminal(25, 80);
    run.show_on(terminal);
    // Compares the whole screen, which also catches a stray write outside row 19.
    EXPECT_EQ(terminal.difference_from(run.console.page()), "");
    // Keys with nothing to act on, such as Left at the start or Delete at the end, stay silent
    // too.
    EXPECT_EQ(terminal.bells(), 0);
  }
}

TEST(LineInput, KeysThatOnlySoundTheBellOrDoNothing) {
  struct QuietCase {
    std::string_view name;
    Keystroke key;
    int bells;
  };
  // The bell count is what separates the keys: most ring once, while plain function keys, Alt+,
  // and Key::other pass without a sound. None of them may change the line or the insert mode.
  const QuietCase cases[] = {
      {"Up", named_key(Key::up), 1},
      {"Down", named_key(Key::down), 1},
      {"PgUp", named_key(Key::page_up), 1},
      {"PgDn", named_key(Key::page_down), 1},
      {"Ctrl+Home", named_key(Key::ctrl_home), 1},
      {"Ctrl+PgUp", named_key(Key::ctrl_page_up), 1},
      {"Ctrl+PgDn", named_key(Key::ctrl_page_down), 1},
      {"Shift+Tab", named_key(Key::shift_tab), 1},
      {"Ctrl+PrtSc", named_key(Key::ctrl_print_screen), 1},
      {"Ctrl+2", named_key(Key::ctrl_2), 1},
      {"a character code page 437 cannot show", named_key(Key::no_cp437_form), 1},
      {"Ctrl+G", ctrl('G'), 1},
      {"Ctrl+L", ctrl('L'), 1},
      {"Ctrl+^", ctrl('^'), 1},
      {"Ctrl+_", ctrl('_'), 1},
      {"Alt+X", alt('x'), 1},
      {"Alt+5", alt('5'), 1},
      {"Alt+-", alt('-'), 1},
      {"Alt+=", alt('='), 1},
      {"Shift+F1", function_key(1, {.shift = true}), 1},
      {"Ctrl+F12", function_key(12, {.ctrl = true}), 1},
      {"Alt+F3", function_key(3, {.alt = true}), 1},
      {"F1", function_key(1), 0},
      {"F12", function_key(12), 0},
      {"Alt+,", alt(','), 0},
      {"another key without a character", named_key(Key::other), 0},
  };
  for (const QuietCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Insert is on when the key comes: the X after it shows insert is still on.
    PromptRun run(script({"ab", Key::home, Key::insert, c.key, "X", kEnter}));
    // Had the key ended insert, X would replace the a and the answer would be Xb.
    EXPECT_EQ(run.answer(), "Xab");
    testing::EmulatedTerminal terminal(25, 80);
    run.show_on(terminal);
    EXPECT_EQ(terminal.bells(), c.bells);
    // The text is indexed from 0, hence the column minus 1. The dot after Xab shows that the key
    // put nothing on the line.
    EXPECT_EQ(terminal.row_text(19).substr(kLineColumn - 1, 4), "Xab.");
  }
}

TEST(LineInput, CtrlTSwitchesTheLabelLineAndKeepsInsert) {
  PromptRun run(script({"ab", Key::home, Key::insert, ctrl('T'), "X", kEnter}));
  EXPECT_EQ(run.answer(), "Xab");
  EXPECT_TRUE(run.console.label_line);
  // Each label takes 8 columns, so three fill columns 1 to 24 and the tenth starts at 1 + 9 * 8 =
  // 73.
  EXPECT_EQ(run.page_text(25, 1, 24), "1       2       3       ");
  EXPECT_EQ(run.page_text(25, 73, 8), "10      ");

  PromptRun twice(script({ctrl('T'), ctrl('T'), kEnter}));
  EXPECT_EQ(twice.answer(), "");
  EXPECT_FALSE(twice.console.label_line);
  // Switching the labels off leaves row 25 blank; the picture's dots are not restored.
  EXPECT_EQ(twice.page_text(25, 1, 80), std::string(80, ' '));
}

struct LimitCase {
  std::string_view name;
  std::vector<Keystroke> keys;  // Enter follows
  std::string answer;
  int bells;
};

TEST(LineInput, TheLineHoldsAtMost255Characters) {
  const std::string a240(240, 'a');
  // An opening quote counts towards the 255 although the answer omits it. A quote and 246 letters
  // make 247, so Tab needs one blank to reach 248. With 247 letters the line is at 248 and Tab
  // would need 8, giving 256, so none are entered. A quote and 253 letters make 254: the first
  // Right adds a blank and the second rings. A group is also taken or refused as a whole: 240 + 15
  // fits, 240 + 16 doesn't.
  const LimitCase cases[] = {
      // The End key between them makes the 256th character arrive on its own.
      {"the 256th character is refused with the bell",
       script({std::string(255, 'a'), Key::end, "b"}), std::string(255, 'a'), 1},
      {"Tab after 247 characters enters one blank",
       script({"\"", std::string(246, 'a'), ctrl('I')}), std::string(246, 'a') + " ", 0},
      {"Tab after 248 characters is refused whole",
       script({"\"", std::string(247, 'a'), ctrl('I')}), std::string(247, 'a'), 1},
      {"Right at the end enters a blank that counts",
       script({"\"", std::string(253, 'a'), Key::right, Key::right}), std::string(253, 'a') + " ",
       1},
      // 240 typed-ahead characters are 15 groups of 16; the next 16 form one group.
      {"a typed-ahead group reaching 255 is entered", script({a240, "bbbbbbbbbbbbbbb"}),
       a240 + "bbbbbbbbbbbbbbb", 0},
      {"a typed-ahead group passing 255 is refused whole with one bell",
       script({a240, "bbbbbbbbbbbbbbbb"}), a240, 1},
      {"overwriting at the full length is not refused",
       script({std::string(255, 'a'), Key::home, "b"}), std::string(1, 'b').append(254, 'a'), 0},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Keystroke> keys = c.keys;
    keys.push_back(kEnter);
    PromptRun run(keys);
    EXPECT_EQ(run.answer(), c.answer);
    testing::EmulatedTerminal terminal(25, 80);
    run.show_on(terminal);
    EXPECT_EQ(terminal.bells(), c.bells);
    // A full line runs through 33 columns of row 19, all of rows 20 and 21 and 62 columns of row
    // 22, so this also checks wrapping over several rows.
    EXPECT_EQ(terminal.difference_from(run.console.page()), "");
  }
}

TEST(LineInput, TheLineGoesOnAtColumn1OfTheNextRow) {
  const std::string full_row(33, 'w');  // columns 48 to 80 of row 19

  // Enter right after column 80 was filled: the cursor stood at column 1 of row 20, which
  // holds only the blank; the newline goes on to row 21.
  PromptRun at_wrap(script({full_row, kEnter}));
  EXPECT_EQ(at_wrap.answer(), full_row);
  EXPECT_EQ(at_wrap.page_text(19, kLineColumn, 33), full_row);
  EXPECT_EQ(at_wrap.page_text(20, 1, 80), over_picture(" ", 80));
  EXPECT_EQ(at_wrap.console.page().at(20, 1).attribute, 0x0F);
  EXPECT_EQ(at_wrap.console.cursor_row, 21);
  EXPECT_EQ(at_wrap.console.cursor_column, 1);

  // Left from column 1 goes to column 80 of the row above.
  PromptRun back(script({full_row, "x", Key::left, Key::left, "Y", kEnter}));
  // After x the cursor is at column 2 of row 20. Two Lefts take it to column 1 and then to column
  // 80 of row 19, where Y replaces the 33rd w.
  EXPECT_EQ(back.answer(), std::string(32, 'w') + "Yx");
  EXPECT_EQ(back.page_text(19, 79, 2), "wY");
  EXPECT_EQ(back.page_text(20, 1), over_picture("x"));

  // A line cut back to one row blanks what it left on the next.
  PromptRun shorter(script({full_row, "xyz", ctrl('H'), ctrl('H'), ctrl('H'), ctrl('H'), kEnter}));
  EXPECT_EQ(shorter.answer(), std::string(32, 'w'));
  EXPECT_EQ(shorter.page_text(19, 79, 2), "w ");
  EXPECT_EQ(shorter.page_text(20, 1), over_picture("   "));
  // The cursor was back on row 19 when Enter came, so the newline ends on row 20, not on row 21 as
  // after a full row.
  EXPECT_EQ(shorter.console.cursor_row, 20);
}

TEST(LineInput, EnterOnAnEarlierRowEndsBelowTheWholeLine) {
  const std::string line(40, 'w');  // row 19 from column 48, then 7 characters on row 20
  // Home puts the cursor back on row 19, yet Enter must end on row 21; going down from the
  // cursor's own row would end on row 20, on top of the line's last 7 characters.
  PromptRun run(script({line, Key::home, kEnter}));
  EXPECT_EQ(run.answer(), line);
  EXPECT_EQ(run.page_text(20, 1), over_picture("wwwwwww"));
  EXPECT_EQ(run.console.cursor_row, 21);
  EXPECT_EQ(run.console.cursor_column, 1);
}

TEST(LineInput, ALineReachingTheBottomScrollsRows1To24) {
  const std::string full_row(33, 'w');
  // Filling column 80 of row 24 causes the first scroll and Enter the second, so the prompt moves
  // from row 24 to 22 and the K from row 3 to row 1.
  PromptRun run(script({full_row, "x", kEnter}), "", 24);
  run.console.page().at(1, 1).character = 'T';  // the top row, lost to the two scrolls
  run.console.page().at(2, 1).character = 'S';
  run.console.page().at(3, 1).character = 'K';

  EXPECT_EQ(run.answer(), full_row + "x");
  EXPECT_EQ(run.page_text(22, kPromptColumn, 13), kPromptText);
  EXPECT_EQ(run.page_text(22, kLineColumn, 33), full_row);
  // Both rows below the prompt's came in blank with the scrolls.
  EXPECT_EQ(run.page_text(23, 1, 80), "x" + std::string(79, ' '));
  EXPECT_EQ(run.page_text(24, 1, 80), std::string(80, ' '));
  // Row 25 lies outside the scrolled area and keeps its dots.
  EXPECT_EQ(run.page_text(25, 1, 80), over_picture("", 80));
  EXPECT_EQ(run.page_text(1, 1, 1), "K");
  EXPECT_EQ(run.console.cursor_row, 24);
  EXPECT_EQ(run.console.cursor_column, 1);
}

TEST(LineInput, ARefusedLineIsAskedForAgainTwoRowsBelow) {
  // Raw bytes through the pipe: line feeds do nothing, carriage return is Enter.
  PromptRun run({}, "  a,b\r\n  x  \r");
  EXPECT_EQ(run.answer(), "x");
  EXPECT_EQ(run.page_text(19, kLineColumn), over_picture("  a,b"));
  // Row 20 is skipped without being written: the message goes to row 21 and the repeated prompt to
  // row 22, now from column 1.
  EXPECT_EQ(run.page_text(20, 1, 80), over_picture("", 80));
  EXPECT_EQ(run.page_text(21, 1), over_picture("Redo from start"));
  EXPECT_EQ(run.page_text(22, 1), over_picture("Press [Enter]  x  "));
  EXPECT_EQ(run.console.page().at(21, 1).attribute, 0x0F);
  EXPECT_EQ(run.console.cursor_row, 23);
  EXPECT_EQ(run.console.cursor_column, 1);

  // A second attempt starts over in overwrite mode with an empty line.
  PromptRun again(script({"\"a\" x", Key::insert, kEnter, "b", kEnter}));
  EXPECT_EQ(again.answer(), "b");
  EXPECT_EQ(again.page_text(22, 1), over_picture("Press [Enter]b"));
}

TEST(LineInputDeathTest, BreakWritesBreakAfterTheTypedText) {
  struct BreakCase {
    std::string_view name;
    std::vector<Keystroke> keys;
  };
  const BreakCase cases[] = {
      {"Ctrl+C", script({"abc", ctrl('C'), "typed ahead"})},
      {"Ctrl+Break with the cursor at the start",
       script({"abc", Key::home, Key::insert, Key::ctrl_break, "typed ahead"})},
  };
  for (const BreakCase& c : cases) {
    SCOPED_TRACE(c.name);
    PromptRun run(c.keys);
    // The child process gets its own copy of the console, so the page here never changes and the
    // checks below use only the output file. The empty pattern accepts whatever is on standard
    // error.
    EXPECT_EXIT(run.answer(), ::testing::ExitedWithCode(0), "");
    testing::EmulatedTerminal terminal(25, 80);
    terminal.feed(run.redirected.output());
    // The word follows the end of the text even when the cursor was at the start, and the two dots
    // after it show that the typed-ahead keys were dropped.
    EXPECT_EQ(terminal.row_text(19).substr(kPromptColumn - 1, 25), "Press [Enter]abc*Break*..");
    // Written as plain characters: the cells keep the picture's colours.
    EXPECT_EQ(terminal.cell(19, 51).foreground, 14);
    EXPECT_EQ(terminal.cell(19, 51).background, 1);
    EXPECT_EQ(terminal.cell(19, 50).foreground, 15);
  }
}

// The cursor as the emulator showed it each time it was made visible, in order.
struct ShownCursor {
  int shape;
  int row;
  int column;
  friend bool operator==(const ShownCursor&, const ShownCursor&) = default;
};

// Feeds one byte at a time, because feeding the output in one piece would show only the final
// cursor. Each unbroken stretch of visibility gives one entry, overwritten until the cursor is
// hidden, so it keeps the last shape and position of that stretch.
std::vector<ShownCursor> cursors_shown(std::string_view output) {
  testing::EmulatedTerminal terminal(25, 80);
  std::vector<ShownCursor> shown;
  bool visible = false;
  for (char byte : output) {
    terminal.feed(std::string_view(&byte, 1));
    // Adds the entry when the cursor goes from hidden to visible. As visible starts out false,
    // shown is never empty when back() is used below.
    if (terminal.cursor_visible() && !visible) shown.push_back({});
    visible = terminal.cursor_visible();
    if (visible) {
      shown.back() = {terminal.cursor_shape(), terminal.cursor_row(), terminal.cursor_column()};
    }
  }
  return shown;
}

TEST(LineInputDeathTest, RedirectedInputRunningOutEndsWithInputPastEndOfFile) {
  const std::string report = "Input past end of file in module QT-RM5   at address 1F2E:00B4";

  // There is no Enter and the pipe is empty, so after b the prompt meets the end of its input and
  // exits with status 1.
  PromptRun overwrite(script({"ab"}));
  EXPECT_EXIT(overwrite.answer(), ::testing::ExitedWithCode(1), "");
  testing::EmulatedTerminal terminal(25, 80);
  terminal.feed(overwrite.redirected.output());
  EXPECT_EQ(terminal.row_text(20).substr(0, report.size()), report);
  // While waiting the cursor showed as an underline after the text.
  const std::vector<ShownCursor> shown = cursors_shown(overwrite.redirected.output());
  // The position is searched for among all the stretches, as the cursor may also have been shown
  // elsewhere. Two characters from column 48 put it at column 50.
  EXPECT_NE(
      std::find(shown.begin(), shown.end(), ShownCursor{VTERM_PROP_CURSORSHAPE_UNDERLINE, 19, 50}),
      shown.end());

  // Left moves the cursor from column 50 to 49, and insert mode shows as a block instead of an
  // underline.
  PromptRun insert(script({"ab", Key::left, Key::insert}));
  EXPECT_EXIT(insert.answer(), ::testing::ExitedWithCode(1), "");
  const std::vector<ShownCursor> insert_shown = cursors_shown(insert.redirected.output());
  EXPECT_NE(std::find(insert_shown.begin(), insert_shown.end(),
                      ShownCursor{VTERM_PROP_CURSORSHAPE_BLOCK, 19, 49}),
            insert_shown.end());

  // Column 80 filled: the cursor waited at column 1 of row 20, so the report's first newline
  // puts it on row 21.
  PromptRun wrapped({}, std::string(33, 'w'));
  EXPECT_EXIT(wrapped.answer(), ::testing::ExitedWithCode(1), "");
  testing::EmulatedTerminal wrapped_terminal(25, 80);
  wrapped_terminal.feed(wrapped.redirected.output());
  EXPECT_EQ(wrapped_terminal.row_text(21).substr(0, report.size()), report);
}

}  // namespace
}  // namespace bbs
