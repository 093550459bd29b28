// Insert mode at the prompt, through the real program in a pseudo-terminal. The cursor tells
// the mode while the prompt waits for a key: a thin underline in overwrite mode, the lower half
// of the cell (a block on a terminal) in insert mode. With the cursor at the end of the line, as
// after these keys, nothing else on screen differs between the modes.
#include <string>

#include <gtest/gtest.h>
#include <vterm.h>

#include "support/pty_session.h"
#include "support/show_directory.h"
#include "support/show_ending.h"

namespace bbs {
namespace {

using testing::EmulatedTerminal;
using testing::PtySession;

constexpr std::string_view kInsert = "\x1b[2~";
constexpr std::string_view kLeft = "\x1b[D";
constexpr std::string_view kHome = "\x1b[H";

// Waits until row `row` shows `text` from `column` and the cursor waits at `cursor_column`.
bool shows_line(PtySession& session, int row, int column, std::string_view text,
                int cursor_column) {
  return session.wait_for([&](const EmulatedTerminal& screen) {
    return screen.text_at(row, column, static_cast<int>(text.size())) == text &&
           screen.cursor_visible() && screen.cursor_row() == row &&
           screen.cursor_column() == cursor_column;
  });
}

// Types a character at the end of the line, which is at (row, column), and returns the cursor's
// shape once it shows: whatever the keys before it sent has arrived by then, and a character
// changes no mode.
int shape_after_one_more_character(PtySession& session, int row, int column) {
  session.type("z");
  EXPECT_TRUE(shows_line(session, row, column, "z", column + 1));
  return session.screen().cursor_shape();
}

struct InsertCase {
  const char* name;
  std::string before;  // typed on an empty line: ends in insert mode
  int column_before;   // where the cursor then waits on row 19
  std::string key;     // the key under test
  std::string line;    // the line after it, from column 48; the rest of the two cells "ab" took
                       // is blank
  int shape;           // the cursor's shape after it
};

TEST(InsertModeEndToEnd, EscCtrlUAndCtrlEEndInsertModeAndBackspaceKeepsIt) {
  const int kUnderline = VTERM_PROP_CURSORSHAPE_UNDERLINE;
  const int kBlock = VTERM_PROP_CURSORSHAPE_BLOCK;
  const std::string ab_insert = "ab" + std::string(kInsert);
  const InsertCase cases[] = {
      {"Backspace keeps insert mode", ab_insert, 50, "\x7f", "a", kBlock},
      {"Esc erases the line and ends insert mode", ab_insert, 50, "\x1b", "", kUnderline},
      {"Ctrl+U erases the line and ends insert mode", ab_insert, 50, "\x15", "", kUnderline},
      {"Ctrl+E deletes to the end and ends insert mode",
       "ab" + std::string(kLeft) + std::string(kInsert), 49, "\x05", "a", kUnderline},
  };

  testing::ShowDirectory show;
  PtySession session(testing::in_directory(show.path()));
  // "Press [Enter]" at row 19, columns 35 to 47; the line starts in column 48.
  ASSERT_TRUE(shows_line(session, 19, 35, "Press [Enter]", 48));

  for (const InsertCase& c : cases) {
    SCOPED_TRACE(c.name);
    session.type(c.before);
    ASSERT_TRUE(session.wait_for([&](const EmulatedTerminal& screen) {
      return screen.cursor_visible() && screen.cursor_column() == c.column_before &&
             screen.cursor_shape() == kBlock;
    })) << "insert mode is on before the key";
    session.type(c.key);
    const int end = 48 + static_cast<int>(c.line.size());
    std::string shown = c.line;
    shown.resize(2, ' ');
    ASSERT_TRUE(shows_line(session, 19, 48, shown, end));
    EXPECT_EQ(shape_after_one_more_character(session, 19, end), c.shape);

    // An empty line in overwrite mode for the next case: Home ends insert mode, a lone Esc
    // erases the line, and its effect is seen before anything more is typed.
    session.type(std::string(kHome) + "\x1b");
    ASSERT_TRUE(
        shows_line(session, 19, 48, std::string(static_cast<std::size_t>(end - 47), ' '), 48));
  }
}

TEST(InsertModeEndToEnd, TheAttemptAfterRedoFromStartStartsInOverwriteMode) {
  testing::ShowDirectory show;
  PtySession session(testing::in_directory(show.path()));
  ASSERT_TRUE(shows_line(session, 19, 35, "Press [Enter]", 48));

  // Refused with insert mode on when Enter is pressed.
  session.type("a," + std::string(kInsert));
  ASSERT_TRUE(session.wait_for([](const EmulatedTerminal& screen) {
    return screen.cursor_visible() && screen.cursor_shape() == VTERM_PROP_CURSORSHAPE_BLOCK;
  }));
  session.type("\r");
  ASSERT_TRUE(session.wait_for_text(21, 1, "Redo from start"));
  ASSERT_TRUE(shows_line(session, 22, 1, "Press [Enter]", 14));
  EXPECT_EQ(shape_after_one_more_character(session, 22, 14), VTERM_PROP_CURSORSHAPE_UNDERLINE);

  session.type("\r");
  testing::expect_credits_and_normal_end(session);
}

}  // namespace
}  // namespace bbs
