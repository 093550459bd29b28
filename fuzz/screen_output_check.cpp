#include "screen_output_check.h"

#include <algorithm>
#include <array>
#include <memory>

#include "render/screen_output.h"
#include "render/terminal_families.h"
#include "support/terminal_bytes.h"
#include "support/vterm_screen.h"

namespace bbs::fuzz {
namespace {

using testing::EmulatedTerminal;
using testing::ShownCell;

// The most updates one input is played for, so a long input cannot make one run slow.
constexpr int kMaxUpdates = 96;
constexpr int kMaxTerminalRows = 40;
constexpr int kMaxTerminalColumns = 120;

// Takes the input a byte at a time; once it is used up every byte reads as 0.
class InputBytes {
 public:
  explicit InputBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool used_up() const { return next_ >= bytes_.size(); }
  std::uint8_t byte() { return used_up() ? 0 : bytes_[next_++]; }
  int between(int low, int high) { return low + byte() % (high - low + 1); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t next_ = 0;
};

Cell cell_from(InputBytes& in) {
  const std::uint8_t character = in.byte();
  return Cell{character, in.byte()};
}

// A run of up to 256 cells from (row, column) on, going on at the next row's start.
void set_run(VideoBuffer& page, InputBytes& in, bool attribute_only) {
  const int row = in.between(1, kRows);
  const int column = in.between(1, kColumns);
  const int length = in.between(1, 256);
  const Cell cell = attribute_only ? Cell{0, in.byte()} : cell_from(in);
  const std::size_t first = static_cast<std::size_t>((row - 1) * kColumns + column - 1);
  const std::size_t end = std::min(page.cells.size(), first + static_cast<std::size_t>(length));
  for (std::size_t i = first; i < end; ++i) {
    if (attribute_only) {
      page.cells[i].attribute = cell.attribute;
    } else {
      page.cells[i] = cell;
    }
  }
}

// The first page: a count of runs of one cell each, then the default cell to the end.
VideoBuffer first_page(InputBytes& in) {
  VideoBuffer page;
  std::size_t at = 0;
  for (int runs = in.byte(); runs > 0 && at < page.cells.size(); --runs) {
    const std::size_t length = in.between(1, 256);
    const Cell cell = cell_from(in);
    for (std::size_t end = std::min(page.cells.size(), at + length); at < end; ++at) {
      page.cells[at] = cell;
    }
  }
  return page;
}

// Rows 1 to 24 up by one, as a new line on the bottom row does.
void scroll_up(VideoBuffer& page, std::uint8_t attribute) {
  std::copy(page.cells.begin() + kColumns, page.cells.begin() + kScrollRows * kColumns,
            page.cells.begin());
  for (int column = 1; column <= kColumns; ++column) {
    page.at(kScrollRows, column) = Cell{' ', attribute};
  }
}

std::string shown_failure(const EmulatedTerminal& terminal, const ScreenRequest& request,
                          const TerminalProfile& profile) {
  if (std::string difference = terminal.difference_from(*request.page); !difference.empty()) {
    return difference;
  }
  if (std::string difference = difference_outside_page(terminal); !difference.empty()) {
    return difference;
  }
  if (terminal.cursor_visible() != request.cursor_visible) {
    return request.cursor_visible ? "the cursor is hidden" : "the cursor is shown";
  }
  if (!request.cursor_visible) return {};
  const int above = page_rows_above(terminal.rows(), terminal.columns(), *request.page);
  const int row =
      std::clamp(request.cursor_row - above, 1, std::min(kRows - above, terminal.rows()));
  const int column = std::min({request.cursor_column, kColumns, terminal.columns()});
  if (terminal.cursor_row() != row || terminal.cursor_column() != column) {
    return "the cursor is at row " + std::to_string(terminal.cursor_row()) + " column " +
           std::to_string(terminal.cursor_column()) + ", not row " + std::to_string(row) +
           " column " + std::to_string(column);
  }
  // A family without cursor shapes is sent none.
  if (capabilities_of(profile.family).cursor_shapes &&
      terminal.cursor_shape() != testing::vterm_cursor_shape(request.cursor_shape)) {
    return "the cursor has shape " + std::to_string(terminal.cursor_shape());
  }
  return {};
}

// The terminal three times: fed the bytes as sent, as a pseudo-terminal's line discipline passes
// them on (each LF as CR LF), and as sent to a terminal that ignores autowrap off and moves to
// the next line as soon as its last column is written.
struct Terminals {
  EmulatedTerminal as_sent;
  EmulatedTerminal through_line_discipline;
  EmulatedTerminal wrapping_at_once;

  Terminals(int rows, int columns, const TerminalProfile& profile)
      : as_sent(rows, columns, profile),
        through_line_discipline(rows, columns, profile),
        wrapping_at_once(rows, columns, profile, testing::RightMargin::wraps_at_once) {}
  void resize(int rows, int columns) {
    as_sent.resize(rows, columns);
    through_line_discipline.resize(rows, columns);
    wrapping_at_once.resize(rows, columns);
  }
  void feed(const std::string& bytes) {
    as_sent.feed(bytes);
    through_line_discipline.feed(testing::through_line_discipline(bytes));
    wrapping_at_once.feed(bytes);
  }
};

std::string describe_size(const TerminalShown& shown) {
  return std::to_string(shown.rows) + "x" + std::to_string(shown.columns);
}

std::string describe_profile(const TerminalProfile& profile) {
  return std::string(capabilities_of(profile.family).name) + " family, character set " +
         std::to_string(static_cast<int>(profile.characters)) + ", colour mode " +
         std::to_string(static_cast<int>(profile.colours));
}

// The updates the input describes, on a terminal of `profile`.
std::string failure_on(std::span<const std::uint8_t> input, const TerminalProfile& profile) {
  InputBytes in(input);
  in.byte();  // the colour mode, chosen by the caller
  TerminalShown shown;
  if (in.byte() >= 0x80) {
    shown.rows = in.between(1, kMaxTerminalRows);
    shown.columns = in.between(1, kMaxTerminalColumns);
  }
  auto terminals = std::make_unique<Terminals>(shown.rows, shown.columns, profile);
  VideoBuffer page = first_page(in);
  ScreenRequest request{&page};

  for (int update = 0; update < kMaxUpdates; ++update) {
    std::string out;
    if (update == 0) out += take_over_sequence(profile.family);
    // Changes up to the next update: an operation byte whose top bit is clear draws after it.
    for (bool draw = update == 0; !draw && !in.used_up();) {
      const std::uint8_t operation = in.byte();
      draw = (operation & 0x80) == 0;
      switch (operation % 10) {
        case 0:
          set_run(page, in, false);
          break;
        case 1:
          for (int n = in.between(1, 16); n > 0; --n) {
            const int row = in.between(1, kRows);
            const int column = in.between(1, kColumns);
            page.at(row, column) = cell_from(in);
          }
          break;
        case 2:
          set_run(page, in, true);
          break;
        case 3:
          request.cursor_row = in.between(1, kRows);
          request.cursor_column = in.between(1, kColumns + 1);
          break;
        case 4:
          request.cursor_visible = !request.cursor_visible;
          break;
        case 5:
          request.cursor_shape = request.cursor_shape == CursorShape::underline
                                     ? CursorShape::lower_half
                                     : CursorShape::underline;
          break;
        case 6:  // the terminal resized: its new size read, everything to be drawn again
          shown.rows = in.between(1, kMaxTerminalRows);
          shown.columns = in.between(1, kMaxTerminalColumns);
          shown.valid = false;
          terminals->resize(shown.rows, shown.columns);
          break;
        case 7:
          scroll_up(page, in.byte());
          break;
        case 8:  // stopped and continued: the terminal given back, then taken over afresh
          out += give_back_sequence(profile.family, request.cursor_row, request.cursor_column);
          shown = TerminalShown{.rows = shown.rows, .columns = shown.columns};
          out += take_over_sequence(profile.family);
          break;
        case 9: {
          const Cell cell = cell_from(in);
          page.cells.fill(cell);
          break;
        }
      }
    }
    const std::size_t update_start = out.size();
    TerminalShown told_changes = shown;
    render_update(shown, request, profile, out);
    terminals->feed(out);
    const std::string at = "update " + std::to_string(update) + " on a " + describe_size(shown) +
                           " terminal, " + describe_profile(profile);
    // Told which cells differ from what the terminal shows, the renderer sends the same bytes.
    const PageChanges changes = changes_between(told_changes.page, page);
    ScreenRequest request_with_changes = request;
    request_with_changes.changes = &changes;
    std::string out_with_changes;
    render_update(told_changes, request_with_changes, profile, out_with_changes);
    if (out_with_changes != std::string_view(out).substr(update_start)) {
      return at + ": told which cells changed, the renderer sent other bytes";
    }
    if (std::string stray = testing::stray_byte_for(out, profile); !stray.empty()) {
      return at + ": " + stray;
    }
    if (std::string failure = shown_failure(terminals->as_sent, request, profile);
        !failure.empty()) {
      return at + ", bytes as sent: " + failure;
    }
    if (std::string failure = shown_failure(terminals->through_line_discipline, request, profile);
        !failure.empty()) {
      return at + ", through the line discipline: " + failure;
    }
    if (std::string failure = shown_failure(terminals->wrapping_at_once, request, profile);
        !failure.empty()) {
      return at + ", on a terminal that wraps at once: " + failure;
    }
    if (testing::line_drawing_left_on(out)) return at + ": G0 left as DEC Special Graphics";
    if (in.used_up()) break;
  }
  return {};
}

}  // namespace

std::string screen_output_failure(std::span<const std::uint8_t> input) {
  constexpr std::array<ColourMode, 3> kModes = {ColourMode::ansi16, ColourMode::palette256,
                                                ColourMode::truecolor};
  const std::uint8_t choice = input.empty() ? 0 : input[0];
  // The same changes on a terminal of every family: in the colour mode chosen where the family
  // takes one, mostly in the family's own character set, for some inputs in the other.
  for (const FamilyCapabilities& family : terminal_families()) {
    // Plain lines draw no page (tests/plain_lines_test).
    if (family.plain_lines) continue;
    TerminalProfile profile{
        .family = family.family,
        .characters = family.characters,
        .colours = family.colour_modes ? kModes[choice % 3] : ColourMode::ansi16};
    if (choice / 3 % 4 == 3) {
      profile.characters =
          family.characters == CharacterSet::utf8 ? CharacterSet::cp437 : CharacterSet::utf8;
    }
    if (std::string failure = failure_on(input, profile); !failure.empty()) return failure;
  }
  return {};
}

}  // namespace bbs::fuzz
