/*
 * Plays ANSI art onto a page as a terminal would: glyphs land at a cursor in the pen's colours,
 * and escape sequences move the cursor, erase cells or change the pen. The art is cut at its first
 * Ctrl-Z, then one reader walks it from front to back, its steps sharing the read position, the
 * cursor and the pen. Sequences it does not act on are passed over and tallied by kind. When the
 * walk is over the tallies become findings on the page, and the canvas is finished last.
 */
#include "art/ans_reader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "art/art_canvas.h"

namespace bbs {
namespace {

constexpr std::uint8_t kEscape = 0x1B;
constexpr std::uint8_t kEndOfFile = 0x1A;
constexpr int kLargestNumber = 9999;  // a parameter's digits past this change nothing
constexpr int kLowestRow = 1 << 20;   // the cursor goes no further down (nothing shows there)
constexpr std::size_t kMostParameters = 16;

// The kinds of sequence skipped, each counted with the byte of its first.
enum class Skipped {
  osc,
  control_string,  // DCS, SOS, PM, APC
  private_mode,
  device_query,
  colour_256,
  true_colour,
  sgr_parameter,
  other_csi,
  other_escape,
  cut_short,
  count_of_kinds,
};

// Indexed by Skipped, so the names must keep the enumerators' order. A kind added at the end of
// the enum without a name here would be reported with an empty one.
constexpr std::array<std::string_view, static_cast<std::size_t>(Skipped::count_of_kinds)>
    kSkippedNames = {
        "operating system command (OSC)",
        "device control or other control string",
        "private mode or private sequence",
        "device query",
        "256-colour SGR",
        "true-colour SGR",
        "SGR attribute with no text-mode form",
        "other control sequence",
        "other escape sequence",
        "sequence cut short",
};

struct SkipTally {
  std::array<int, kSkippedNames.size()> counts{};
  std::array<std::size_t, kSkippedNames.size()> first_at{};

  void add(Skipped kind, std::size_t at) {
    const auto index = static_cast<std::size_t>(kind);
    // Only the first of a kind sets the place; later ones just raise the count.
    if (counts[index]++ == 0) first_at[index] = at;
  }
};

// The pen as SGR sets it; its attribute is what a glyph is written in.
struct Pen {
  int foreground = 7;  // SGR order is not text-mode order: both are kept as text-mode colours
  int background = 0;
  bool bold = false, blink = false, reverse = false, concealed = false;

  // Reverse swaps the colours but leaves bold on whatever is then the foreground: bold red on blue
  // is 0x1C, reversed it is 0x49. Concealed paints the foreground in the shown background's colour
  // and drops bold, since a bright glyph on the same dark colour would still show.
  std::uint8_t attribute() const {
    int shown_foreground = reverse ? background : foreground;
    const int shown_background = reverse ? foreground : background;
    if (concealed) shown_foreground = shown_background;
    return static_cast<std::uint8_t>((bold && !concealed ? 0x08 : 0) | shown_foreground |
                                     shown_background << 4 | (blink ? 0x80 : 0));
  }
};

// SGR colour 0-7 (red 1, green 2, blue 4) as a text-mode colour (blue 1, green 2, red 4).
constexpr std::array<int, 8> kSgrToTextMode = {0, 4, 2, 6, 1, 5, 3, 7};

struct Sequence {
  std::array<int, kMostParameters> parameters{};  // -1: left out
  std::size_t count = 0;
  std::uint8_t final_byte = 0;

  // The index is checked against `count` first, so a parameter that was not given reads like one
  // left empty.
  int parameter(std::size_t index, int if_left_out) const {
    return index < count && parameters[index] >= 0 ? parameters[index] : if_left_out;
  }
  // A count of moves or a position: left out or 0 is 1.
  int amount(std::size_t index) const { return std::max(1, parameter(index, 1)); }
};

// Between steps column_ stays within 1 to width_ and row_ within 1 to kLowestRow; a change to the
// cursor must keep to that, as write_glyphs relies on it. The art is only viewed, so its bytes
// must outlive the reader.
class AnsReader {
 public:
  AnsReader(std::span<const std::uint8_t> art, int width, ArtPage& page)
      : art_(art), width_(width), canvas_{page} {}

  void read() {
    // Each turn uses up at least one byte, so the walk ends whatever the art holds.
    while (at_ < art_.size()) {
      const std::uint8_t byte = art_[at_];
      if (is_glyph(byte)) {
        write_glyphs();
        continue;
      }
      if (byte == kEscape) {
        read_escape();
        continue;
      }
      ++at_;
      switch (byte) {
        case '\r':
          column_ = 1;
          break;
        case '\n':
          // LF goes back to column 1 as well, so art with bare LF line ends does not drift to the
          // right.
          column_ = 1;
          move_down(1);
          break;
        case '\t':
          column_ = std::min(width_, column_ + 8);
          break;
        default:  // '\b'
          column_ = std::max(1, column_ - 1);
          break;
      }
    }
  }

  const SkipTally& skipped() const { return skipped_; }
  const ArtCanvas& canvas() const { return canvas_; }

 private:
  // Every byte but the controls the reader acts on is a glyph (Ctrl-Z has ended the art).
  static bool is_glyph(std::uint8_t byte) {
    constexpr std::uint32_t kControls =
        1u << '\b' | 1u << '\t' | 1u << '\n' | 1u << '\r' | 1u << kEscape;
    // The range test comes first and keeps the shift below 32. NUL and BEL are not in the mask, so
    // they count as glyphs.
    return byte >= 0x20 || (kControls >> byte & 1u) == 0;
  }

  // The glyphs from here to the next control or the wrap, in the pen's attribute.
  void write_glyphs() {
    // At least 1, since column_ is never past width_: at column 78 of 80 there is room for 3.
    const std::size_t room = static_cast<std::size_t>(width_ - column_ + 1);
    const std::size_t last = std::min(art_.size(), at_ + room);
    std::size_t end = at_ + 1;
    while (end < last && is_glyph(art_[end])) ++end;
    canvas_.put_run(row_, column_, art_.subspan(at_, end - at_), attribute_);
    column_ += static_cast<int>(end - at_);
    at_ = end;
    // The wrap happens at once, not at the next glyph. A CR LF straight after a full row therefore
    // leaves an empty row, and export_ans writes none there.
    if (column_ > width_) {
      column_ = 1;
      move_down(1);
    }
  }

  // Nothing scrolls: the row just counts on, and the clamp keeps a long run of line feeds from
  // overflowing it.
  void move_down(int rows) { row_ = std::min(kLowestRow, row_ + rows); }

  // On entry at_ is on the ESC. `start` keeps that place for the tally while at_ moves on, and the
  // byte after the ESC decides which form is read.
  void read_escape() {
    const std::size_t start = at_;
    if (at_ + 1 >= art_.size()) {
      skipped_.add(Skipped::cut_short, start);
      at_ = art_.size();
      return;
    }
    const std::uint8_t next = art_[at_ + 1];
    at_ += 2;
    switch (next) {
      case '[':
        read_control_sequence(start);
        return;
      case ']':
        skip_string(start, Skipped::osc, true);
        return;
      case 'P':
      case 'X':
      case '^':
      case '_':
        skip_string(start, Skipped::control_string, false);
        return;
      default:
        break;
    }
    // ESC, intermediates 0x20-0x2F, a final 0x30-0x7E; anything else ends it where it stands.
    std::uint8_t byte = next;
    // ESC ( B goes round once: '(' is an intermediate and 'B' the final byte.
    while (byte >= 0x20 && byte <= 0x2F) {
      if (at_ >= art_.size()) {
        skipped_.add(Skipped::cut_short, start);
        return;
      }
      byte = art_[at_++];
    }
    if (byte >= 0x30 && byte <= 0x7E) {
      skipped_.add(Skipped::other_escape, start);
    } else {
      // After ESC LF the line feed still moves the cursor, and in ESC ESC [ the second ESC opens a
      // sequence of its own.
      skipped_.add(Skipped::cut_short, start);
      if (at_ > start + 1) --at_;  // the byte that ended it is read again as itself
    }
  }

  // A control string runs to ST (ESC \), or for OSC also to BEL; the file's end cuts it short.
  void skip_string(std::size_t start, Skipped kind, bool bell_ends) {
    while (at_ < art_.size()) {
      const std::uint8_t byte = art_[at_++];
      if (bell_ends && byte == 0x07) {
        skipped_.add(kind, start);
        return;
      }
      // An ESC followed by anything but a backslash is part of the string and is passed over with
      // it.
      if (byte == kEscape && at_ < art_.size() && art_[at_] == '\\') {
        ++at_;
        skipped_.add(kind, start);
        return;
      }
    }
    // at_ is at the end of the art here: a string that is never closed takes everything after it
    // along.
    skipped_.add(Skipped::cut_short, start);
  }

  // Entered just past ESC [. The sequence is either handed whole to act() or tallied as skipped;
  // its parameters never take effect in part.
  void read_control_sequence(std::size_t start) {
    Sequence sequence;
    int number = -1;
    auto end_parameter = [&] {
      // Parameters past the 16th are counted but not stored.
      if (sequence.count < kMostParameters) sequence.parameters[sequence.count] = number;
      ++sequence.count;
      number = -1;
    };
    const std::uint8_t* const bytes = art_.data();
    const std::size_t size = art_.size();
    const std::size_t begin = at_;
    std::size_t at = begin;
    // Parameters as art editors write them: digits and ';'.
    for (; at < size; ++at) {
      const std::uint8_t byte = bytes[at];
      const unsigned digit = static_cast<unsigned>(byte) - '0';
      if (digit < 10) {
        // The first digit lifts -1 to 0. Clamping after each digit keeps the sum at 99,999 at
        // most, so a long run of digits cannot overflow.
        number = std::min(kLargestNumber, std::max(number, 0) * 10 + static_cast<int>(digit));
      } else if (byte == ';') {
        end_parameter();
      } else {
        break;
      }
    }
    // A marker (< = > ? first), a ':' or an intermediate byte: the sequence runs on to its final
    // byte and is skipped.
    bool private_marker = false, unusual = false;
    if (at < size && bytes[at] >= 0x20 && bytes[at] <= 0x3F) {
      // ESC [ ? 25 h is private, as its marker comes first. ESC [ 38:5:1 m stops at the first ':'
      // and is merely unusual.
      private_marker = at == begin && bytes[at] >= '<';
      unusual = !private_marker;
      while (at < size && bytes[at] >= 0x20 && bytes[at] <= 0x3F) ++at;
    }
    at_ = at;
    if (at_ >= size) {
      skipped_.add(Skipped::cut_short, start);
      return;
    }
    const std::uint8_t final_byte = bytes[at_];
    // at_ stays on this byte, so a line feed or an ESC inside a broken sequence still takes
    // effect.
    if (final_byte < 0x40 || final_byte > 0x7E) {
      skipped_.add(Skipped::cut_short, start);  // the byte that ended it is read as itself
      return;
    }
    ++at_;
    if (private_marker) {
      skipped_.add(Skipped::private_mode, start);
      return;
    }
    if (unusual) {
      skipped_.add(Skipped::other_csi, start);
      return;
    }
    // The last parameter has no ';' to end it. A bare ESC [ H keeps the count at 0, while ESC [ ;
    // 5 H gives -1 and 5, which act() takes as row 1, column 5.
    if (number >= 0 || sequence.count > 0) end_parameter();
    // Brought back to what was stored; otherwise parameter() could read past the array.
    sequence.count = std::min(sequence.count, kMostParameters);
    sequence.final_byte = final_byte;
    act(sequence, start);
  }

  // Moves stop at the edges and do not wrap: with a width of 80, ESC [ 12 ; 200 H goes to row 12,
  // column 80.
  void act(const Sequence& sequence, std::size_t start) {
    switch (sequence.final_byte) {
      case 'm':
        select_graphic_rendition(sequence, start);
        break;
      case 'H':
      case 'f':
        row_ = std::min(kLowestRow, sequence.amount(0));
        column_ = std::min(width_, sequence.amount(1));
        break;
      case 'A':
        row_ = std::max(1, row_ - sequence.amount(0));
        break;
      case 'B':
        move_down(sequence.amount(0));
        break;
      case 'C':
        column_ = std::min(width_, column_ + sequence.amount(0));
        break;
      case 'D':
        column_ = std::max(1, column_ - sequence.amount(0));
        break;
      case 's':
        // Only the position is saved, not the pen. A restore with no save before it goes to row 1,
        // column 1.
        saved_row_ = row_;
        saved_column_ = column_;
        break;
      case 'u':
        row_ = saved_row_;
        column_ = saved_column_;
        break;
      case 'J':
        erase_in_page(sequence.parameter(0, 0), start);
        break;
      case 'K':
        erase_in_line(sequence.parameter(0, 0), start);
        break;
      case 'n':
      case 'c':
        skipped_.add(Skipped::device_query, start);
        break;
      default:
        skipped_.add(Skipped::other_csi, start);
        break;
    }
  }

  // Blanks in the pen's colours over columns `first` to `last` of `row`, as far as the page goes.
  void blank(int row, int first, int last) {
    // The cursor may stand far below the page, where there is no cell to blank.
    if (row > kRows) return;
    const Cell blank_cell{' ', attribute_};
    // Clipped to the page because the art's width may be greater; a start past the page's edge
    // blanks nothing.
    for (int column = first; column <= std::min(last, kColumns); ++column) {
      canvas_.page.cells.at(row, column) = blank_cell;
    }
  }

  // Mode 0 erases from the cursor on, 1 up to and including it, 2 the whole page; a mode left out
  // is 0. Only mode 2 moves the cursor.
  void erase_in_page(int mode, std::size_t start) {
    switch (mode) {
      case 0:
        blank(row_, column_, kColumns);
        for (int row = row_ + 1; row <= kRows; ++row) blank(row, 1, kColumns);
        break;
      case 1:
        // Ends at the page's last row even when the cursor is near kLowestRow, and blank() then
        // ignores the cursor's own row.
        for (int row = 1; row < std::min(row_, kRows + 1); ++row) blank(row, 1, kColumns);
        blank(row_, 1, column_);
        break;
      case 2:
        for (int row = 1; row <= kRows; ++row) blank(row, 1, kColumns);
        row_ = column_ = 1;  // as BBS terminals do
        break;
      default:
        skipped_.add(Skipped::other_csi, start);
        break;
    }
  }

  // Works on the cursor's row and leaves the cursor in place. The right end is the page's last
  // column, not the art's width.
  void erase_in_line(int mode, std::size_t start) {
    switch (mode) {
      case 0:
        blank(row_, column_, kColumns);
        break;
      case 1:
        blank(row_, 1, column_);
        break;
      case 2:
        blank(row_, 1, kColumns);
        break;
      default:
        skipped_.add(Skipped::other_csi, start);
        break;
    }
  }

  // The attribute is worked out after set_pen returns, so its early return is covered too. Glyphs
  // and blanks use attribute_, so a pen changed elsewhere without this step would not show.
  void select_graphic_rendition(const Sequence& sequence, std::size_t start) {
    set_pen(sequence, start);
    attribute_ = pen_.attribute();
  }

  // Parameters act from left to right on one pen: 0;1;31 clears it, then sets bold and red, giving
  // 0x0C.
  void set_pen(const Sequence& sequence, std::size_t start) {
    if (sequence.count == 0) {
      pen_ = Pen{};
      return;
    }
    bool unknown = false;
    for (std::size_t index = 0; index < sequence.count; ++index) {
      // A parameter left out counts as 0, so ESC [ ; 31 m resets the pen before it sets red.
      const int value = std::max(0, sequence.parameters[index]);
      switch (value) {
        case 38:
        case 48: {
          // An extended colour: its own parameters are taken with it and skipped.
          const int form = sequence.parameter(index + 1, -1);
          skipped_.add(form == 2 ? Skipped::true_colour : Skipped::colour_256, start);
          // Steps over the colour's own parameters, with the loop adding one more: 38;5;1;44 goes
          // on at 44. Read singly, the 5 and the 1 would turn on blink and bold.
          index += form == 2 ? 4 : form == 5 ? 2 : 1;
          break;
        }
        case 0:
          pen_ = Pen{};
          break;
        case 1:
          pen_.bold = true;
          break;
        case 5:
          pen_.blink = true;
          break;
        case 7:
          // A flag, not a swap of the stored colours: a second 7 changes nothing, and 27 restores
          // the pair.
          pen_.reverse = true;
          break;
        case 8:
          pen_.concealed = true;
          break;
        case 22:
          pen_.bold = false;
          break;
        case 25:
          pen_.blink = false;
          break;
        case 27:
          pen_.reverse = false;
          break;
        case 28:
          pen_.concealed = false;
          break;
        case 30:
        case 31:
        case 32:
        case 33:
        case 34:
        case 35:
        case 36:
        case 37:
          // 33 takes entry 3, which is 6: red and green together.
          pen_.foreground = kSgrToTextMode[static_cast<std::size_t>(value - 30)];
          break;
        case 39:
          pen_.foreground = 7;
          break;
        case 40:
        case 41:
        case 42:
        case 43:
        case 44:
        case 45:
        case 46:
        case 47:
          pen_.background = kSgrToTextMode[static_cast<std::size_t>(value - 40)];
          break;
        case 49:
          pen_.background = 0;
          break;
        default:
          unknown = true;
          break;
      }
    }
    // Counted once for the sequence, however many of its parameters are unknown; the known ones
    // have already taken effect.
    if (unknown) skipped_.add(Skipped::sgr_parameter, start);
  }

  std::span<const std::uint8_t> art_;
  int width_;
  ArtCanvas canvas_;
  std::size_t at_ = 0;
  int row_ = 1, column_ = 1;
  int saved_row_ = 1, saved_column_ = 1;
  Pen pen_;
  std::uint8_t attribute_ = Pen{}.attribute();  // the pen's, kept as SGR changes it
  SkipTally skipped_;
};

}  // namespace

void read_ans(std::span<const std::uint8_t> art, int width, std::string_view file_name,
              ArtPage& page) {
  // An empty span may hold a null pointer, which memchr must not be given even for a length of 0.
  const void* end = art.empty() ? nullptr : std::memchr(art.data(), kEndOfFile, art.size());
  const std::size_t length =
      end ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(end) - art.data())
          : art.size();
  // A width of 0 or less becomes 1, so that column 1 always exists and each glyph run has room.
  AnsReader reader(art.first(length), std::max(1, width), page);
  reader.read();
  const SkipTally& skipped = reader.skipped();
  // One finding for each kind met, in the enum's order and not the file's. Three device queries,
  // the first at byte 120, give one finding at "byte 120" with a count of 3; the place is that of
  // the ESC, counted from 0.
  for (std::size_t kind = 0; kind < kSkippedNames.size(); ++kind) {
    const int count = skipped.counts[kind];
    if (count == 0) continue;
    add_finding(page, file_name, "byte " + std::to_string(skipped.first_at[kind]),
                std::to_string(count) +
                    (count == 1 ? " sequence skipped: " : " sequences skipped: ") +
                    std::string(kSkippedNames[kind]) + (count == 1 ? "" : " (the first here)") +
                    ", not shown");
  }
  finish_canvas(reader.canvas(), file_name);
}

}  // namespace bbs
