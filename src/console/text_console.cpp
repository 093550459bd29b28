/*
 * Turns text, colour and cursor operations into cells of an in-memory page and brings the host up
 * to date with that page on request. Writers store cells and mark the changed columns, but nothing
 * reaches the host until present() passes the page and its marks on and then clears the marks. The
 * cursor may rest one column past the row's end, so the writing functions wrap before they store.
 * When a host call is interrupted, the host's events are handled first, which may end the program.
 */
#include "console/text_console.h"

#include <algorithm>
#include <string>

#include "console/error_locations.h"
#include "console/error_messages.h"
#include "console/program_end.h"
#include "host/host.h"

namespace bbs {
namespace {

void fill_row(TextConsole& console, int row, std::uint8_t character) {
  for (int column = 1; column <= kColumns; ++column) {
    console.memory.page.at(row, column) = Cell{character, console.attribute};
  }
  mark_changed(console.changes, row, 1, kColumns);
}

// The row is filled first, which also marks all of it changed, so the digits need no marking of
// their own. Labels are 8 columns apart: key 1 stands at column 1, key 10 at columns 73 and 74.
void draw_label_line(TextConsole& console) {
  fill_row(console, kRows, ' ');
  for (int key = 1; key <= 10; ++key) {
    const std::string number = std::to_string(key);
    for (std::size_t i = 0; i < number.size(); ++i) {
      console.memory.page.at(kRows, (key - 1) * 8 + 1 + static_cast<int>(i)).character =
          static_cast<std::uint8_t>(number[i]);
    }
  }
}

// Foreground bits 0-3 stay in place, background bits 0-2 move to bits 4-6, and foreground bit 4
// (blink) moves to bit 7. Foreground 20 on background 1 gives 0x04 | 0x10 | 0x80 = 0x94.
void form_attribute(TextConsole& console) {
  console.attribute =
      static_cast<std::uint8_t>((console.foreground & 0x0F) | ((console.background & 0x07) << 4) |
                                ((console.foreground & 0x10) << 3));
}

// The const reference matters: it picks the page() overload that leaves the change marks alone,
// where the other would mark the whole page. The request points into the console rather than
// copying it.
ScreenRequest request_of(const TextConsole& console) {
  return ScreenRequest{.page = &console.page(),
                       .cursor_row = console.cursor_row,
                       .cursor_column = console.cursor_column,
                       .cursor_visible = console.cursor_visible,
                       .cursor_shape = console.cursor_shape,
                       .changes = &console.changes,
                       .bright_backgrounds = console.bright_backgrounds,
                       .palette = console.palette ? &*console.palette : nullptr};
}

// Waits until the host has taken all it was sent, looking after it each time it needs that
// first: a termination signal or a host gone away ends the program; after a resize or a stop
// the next show() sends the whole page again.
void finish_sending(TextConsole& console, SendResult sent) {
  while (sent == SendResult::interrupted) {
    const HostEvent event = console.host.handle_events(console.cursor_row, console.cursor_column);
    if (event.kind == HostEvent::Kind::terminate) end_by_signal(console, event.signal_number);
    if (event.kind == HostEvent::Kind::gone) end_terminal_gone(console);
    if (event.kind == HostEvent::Kind::keyboard_not_raw) end_keyboard_not_raw(console);
    sent = console.host.show(request_of(console));
  }
  if (sent == SendResult::gone) end_terminal_gone(console);
}

// Stores `text` from the cursor on, all of it on the cursor's row, in the current attribute.
void store_text(TextConsole& console, std::string_view text) {
  // Indexing on from one cell works only within the row, so the caller cuts the text to the room
  // left.
  Cell* cells = &console.memory.page.at(console.cursor_row, console.cursor_column);
  for (std::size_t i = 0; i < text.size(); ++i) {
    cells[i] = Cell{static_cast<std::uint8_t>(text[i]), console.attribute};
  }
  const int count = static_cast<int>(text.size());
  mark_changed(console.changes, console.cursor_row, console.cursor_column,
               console.cursor_column + count - 1);
  console.cursor_column += count;
}

}  // namespace

void clear_screen(TextConsole& console) {
  for (int row = 1; row <= kScrollRows; ++row) fill_row(console, row, ' ');
  if (console.label_line) {
    draw_label_line(console);
  } else {
    fill_row(console, kRows, ' ');
  }
  console.cursor_row = 1;
  console.cursor_column = 1;
  console.cursor_visible = false;
}

void set_foreground(TextConsole& console, int foreground) {
  if (foreground < 0 || foreground > 31) {
    fatal_error_report(console, kIllegalFunctionCall, kLocationSetForeground);
  }
  console.foreground = foreground;
  form_attribute(console);
}

void locate(TextConsole& console, int row, int column) {
  // The label line takes row 25 out of reach. Column 81, where writing can leave the cursor, is
  // refused here.
  const int last_row = console.label_line ? kScrollRows : kRows;
  if (row < 1 || row > last_row || column < 1 || column > kColumns) {
    fatal_error_report(console, kIllegalFunctionCall, kLocationLocate);
  }
  console.cursor_row = row;
  console.cursor_column = column;
}

void new_line(TextConsole& console) {
  if (console.cursor_row < kScrollRows) {
    ++console.cursor_row;
  } else {
    auto& cells = console.memory.page.cells;
    // Rows 2 to 24 move up one; copying forwards is sound because the destination starts before
    // the source.
    std::copy(cells.begin() + kColumns, cells.begin() + kScrollRows * kColumns, cells.begin());
    for (int row = 1; row < kScrollRows; ++row) mark_changed(console.changes, row, 1, kColumns);
    fill_row(console, kScrollRows, ' ');
    // Coming from row 25, the cursor moves up to row 24, the row just blanked.
    console.cursor_row = kScrollRows;
  }
  console.cursor_column = 1;
}

void set_cell(TextConsole& console, int row, int column, Cell cell) {
  console.memory.page.at(row, column) = cell;
  mark_changed(console.changes, row, column, column);
}

void put_character(TextConsole& console, std::uint8_t character) {
  if (console.cursor_column > kColumns) new_line(console);
  set_cell(console, console.cursor_row, console.cursor_column, Cell{character, console.attribute});
  ++console.cursor_column;
}

void print_line(TextConsole& console, std::string_view text) {
  const int columns_left = kColumns + 1 - console.cursor_column;
  // Text that doesn't fit the rest of the row starts on a fresh one: at column 71, 10 characters
  // stay and 11 move down.
  if (static_cast<int>(text.size()) > columns_left && console.cursor_column != 1) {
    new_line(console);
  }
  // A row's worth at a time: as put_character would store them one by one.
  while (!text.empty()) {
    // Without this wrap, a full row would leave no room, and the loop would never shorten the
    // text.
    if (console.cursor_column > kColumns) new_line(console);
    const std::size_t room = static_cast<std::size_t>(kColumns + 1 - console.cursor_column);
    const std::string_view part = text.substr(0, room);
    store_text(console, part);
    text.remove_prefix(part.size());
  }
  new_line(console);
}

void write_plain(TextConsole& console, std::string_view text) {
  for (char c : text) {
    if (console.cursor_column > kColumns) new_line(console);
    // Read after the wrap, which may have scrolled, so the attribute kept is that of the cell
    // being overwritten.
    const int row = console.cursor_row;
    const int column = console.cursor_column;
    set_cell(console, row, column,
             Cell{static_cast<std::uint8_t>(c), console.memory.page.at(row, column).attribute});
    ++console.cursor_column;
  }
}

void set_label_line(TextConsole& console, bool on) {
  console.label_line = on;
  if (on) {
    draw_label_line(console);
  } else {
    fill_row(console, kRows, ' ');
  }
}

void present(TextConsole& console) {
  finish_sending(console, console.host.show(request_of(console)));
  // Cleared only once sending is over, because a repeated show() needs the same marks.
  console.changes = PageChanges{};
}

void handle_host_events(TextConsole& console) {
  const HostEvent event = console.host.handle_events(console.cursor_row, console.cursor_column);
  switch (event.kind) {
    case HostEvent::Kind::none:
      break;
    case HostEvent::Kind::redraw:
      present(console);
      break;
    case HostEvent::Kind::terminate:
      // No break is needed here or below: these calls never return.
      end_by_signal(console, event.signal_number);
    case HostEvent::Kind::gone:
      end_terminal_gone(console);
    case HostEvent::Kind::keyboard_not_raw:
      end_keyboard_not_raw(console);
  }
}

void sound_bell(TextConsole& console) {
  // Pending changes go out first so that the bell follows them.
  present(console);
  finish_sending(console, console.host.bell());
}

Nanoseconds time_now(const TextConsole& console) {
  return console.host.now();
}

void sleep_until(TextConsole& console, Nanoseconds deadline) {
  while (!console.host.sleep_until(deadline)) handle_host_events(console);
}

}  // namespace bbs
