// The show drawn through ncurses: every update puts the whole page into the standard screen and
// leaves it to refresh() and ncurses' own optimisation to send what changed. Pauses sleep to
// absolute deadlines.
#include <curses.h>

#include <array>
#include <clocale>

#include "presenter.h"
#include "render/glyphs.h"
#include "render/palette.h"

namespace bbs::bench {
namespace {

constexpr std::array<int, 8> kCursesIndex = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                             COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

short pair_of(std::uint8_t attribute) {
  return static_cast<short>(1 + foreground_of(attribute) + 16 * background_of(attribute));
}

int curses_colour(int colour) {
  if (COLORS >= 256) return kNearest256[colour];
  return kCursesIndex[colour & 7] + (colour >= 8 && COLORS >= 16 ? 8 : 0);
}

void set_up_colours() {
  start_color();
  for (int background = 0; background < 8; ++background) {
    for (int foreground = 0; foreground < 16; ++foreground) {
      init_pair(pair_of(static_cast<std::uint8_t>(foreground | background << 4)),
                static_cast<short>(curses_colour(foreground)),
                static_cast<short>(curses_colour(background)));
    }
  }
}

void put_page(const VideoBuffer& page) {
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      const Cell& cell = page.at(row, column);
      const wchar_t text[2] = {static_cast<wchar_t>(glyph_code_point(cell.character)), L'\0'};
      cchar_t c{};
      setcchar(&c, text, blinks(cell.attribute) ? A_BLINK : A_NORMAL, pair_of(cell.attribute),
               nullptr);
      mvadd_wch(row - 1, column - 1, &c);  // the bottom-right cell is stored, then ERR
    }
  }
}

}  // namespace
}  // namespace bbs::bench

int main() {
  using namespace bbs::bench;
  const auto script = load_show();
  if (!script) return 1;
  std::setlocale(LC_ALL, "");
  initscr();
  cbreak();
  noecho();
  nonl();
  typeahead(-1);  // the typed-ahead Enter must not hold back the updates
  curs_set(0);
  leaveok(stdscr, TRUE);
  set_up_colours();

  SleepingSchedule schedule;
  for (const ShowUpdate& update : script->updates) {
    put_page(update.page);
    if (update.cursor_visible) {
      leaveok(stdscr, FALSE);
      move(update.cursor_row - 1, update.cursor_column - 1);
      curs_set(1);
    } else {
      leaveok(stdscr, TRUE);
      curs_set(0);
    }
    refresh();
    if (update.reads_line) {
      for (int key = getch(); key != ERR && key != '\r' && key != '\n'; key = getch()) {
      }
    }
    schedule.pause(update.pause_steps);
  }
  endwin();
  return 0;
}
