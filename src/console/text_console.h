// The text console the show draws on: the 80 x 25 page, the cursor, the current colours and the
// function-key label line, with the operations that change them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "host/host.h"
#include "page/page_changes.h"
#include "page/screen_request.h"
#include "page/video_buffer.h"

namespace bbs {

struct TextConsole {
  explicit TextConsole(Host& shown_on) : host(shown_on) {}

  DisplayMemory memory;   // memory.page is what the screen shows
  PageChanges changes;    // the cells changed since the host was last shown the page
  int cursor_row = 1;     // 1 to 25
  int cursor_column = 1;  // 1 to 81: 81 is just past the last column, after writing column 80
  int foreground = 7;     // 0 to 31; 16 and above blink
  int background = 0;     // 0 to 15; only bits 0-2 reach the attribute
  std::uint8_t attribute = 0x07;  // formed from the two colours, used for every cell written
  bool cursor_visible = false;    // only the line editor shows it, while it waits for a key
  CursorShape cursor_shape = CursorShape::underline;
  bool label_line = false;   // row 25 holds the function-key label line
  bool plain_lines = false;  // the host prints plain lines of text: the show is played as lines
  bool bright_backgrounds = false;  // the page's attribute bit 7 is a bright background (iCE)
  std::optional<std::array<Rgb, 16>> palette;  // the picture's own colours, for true colour
  Host& host;                                  // shows the page and gives the keys

  // The page to change by hand: all of it counts as changed at the next update. The console's
  // own operations write `memory.page` and mark only the cells they change (`set_cell`).
  VideoBuffer& page() {
    mark_all_changed(changes);
    return memory.page;
  }
  const VideoBuffer& page() const { return memory.page; }
};

// Stores `cell` at (row, column) and counts it as changed.
void set_cell(TextConsole& console, int row, int column, Cell cell);

void clear_screen(TextConsole& console);
void set_foreground(TextConsole& console, int foreground);
void locate(TextConsole& console, int row, int column);
void print_line(TextConsole& console, std::string_view text);
void set_label_line(TextConsole& console, bool on);

// Moves the cursor to column 1 of the next row, scrolling rows 1 to 24 up by one from row 24
// or 25 (row 25 never scrolls).
void new_line(TextConsole& console);

// Writes `text` at the cursor as plain characters: each cell keeps its attribute, and the
// cursor moves on as for print_line, without the newline at the end.
void write_plain(TextConsole& console, std::string_view text);

// Stores one character at the cursor in the current attribute (moving to the next row first
// when the cursor stands in column 81) and advances the cursor.
void put_character(TextConsole& console, std::uint8_t character);

// Brings the host up to date with the page, the cursor and its shape; ends the program quietly
// when the host has gone away.
void present(TextConsole& console);

// Acts on what the host reports since the last call: redraws after a resize or a stop, ends the
// program on a termination signal or when the host has gone away. Called at every wait.
void handle_host_events(TextConsole& console);

// Sends the bell, in order with the screen updates.
void sound_bell(TextConsole& console);

// The time on the host's clock.
Nanoseconds time_now(const TextConsole& console);

// Sleeps until `deadline` on the host's clock, in one sleep unless the host needs looking after
// first (see handle_host_events: a resize redrawn at once, a termination signal ending the
// program); then it sleeps again to the same deadline. Keys typed meanwhile wait for the prompt.
void sleep_until(TextConsole& console, Nanoseconds deadline);

}  // namespace bbs
