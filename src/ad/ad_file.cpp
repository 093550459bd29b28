/*
 * Reads a TOML ad file into an Advertisement or a single error line. The bytes are read up to a
 * size limit, rewritten by ascii_toml so that toml++ meets only ASCII, parsed, and handed to one
 * reader for each section. A reader changes just the fields its keys name, so what the file leaves
 * out keeps the value Advertisement starts with. A fault in parsing or reading is thrown and
 * becomes the error in read_ad_text, so a caller gets a complete ad or none. Rewriting keeps the
 * line breaks, which is why toml++'s line numbers also fit the file.
 */
#include "ad/ad_file.h"

#include <toml++/toml.h>
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "art/art_file.h"
#include "art/plain_picture.h"
#include "render/glyphs.h"

namespace bbs {
namespace {

// What went wrong, and where: thrown inside the reader, caught once at its top.
struct AdError {
  // Its line is 0 when the fault has none in the file, as with a missing picture; toml++ counts
  // lines from 1, so 0 is free for that.
  AdPlace place;
  std::string what;
};

int line_of(const toml::node& node) {
  return static_cast<int>(node.source().begin.line);
}

// Ends the reading by throwing, so callers need no return after it and may treat the node as the
// checked type on the next line.
[[noreturn]] void fail(const toml::node& node, std::string key, std::string what) {
  throw AdError{{line_of(node), std::move(key)}, std::move(what)};
}

std::string in_quotes(std::string_view text) {
  return "'" + std::string(text) + "'";
}

// The keys each table takes; a key not listed is refused.
struct TableKeys {
  std::string_view table;  // empty: the top level
  std::span<const std::string_view> keys;
};

// A new key goes in here as well as in its reader, or refuse_unknown_keys turns it away; a
// top-level one also belongs in the list that the error message there spells out.
constexpr std::array<std::string_view, 6> kTopKeys = {"picture", "plain_picture", "marquee",
                                                      "prompt",  "credits",       "pauses"};
constexpr std::array<std::string_view, 6> kMarqueeKeys = {"message", "row",    "left",
                                                          "right",   "colour", "frame_ms"};
constexpr std::array<std::string_view, 4> kPromptKeys = {"text", "row", "column", "colour"};
constexpr std::array<std::string_view, 2> kCreditsKeys = {"lines", "colour"};
constexpr std::array<std::string_view, 2> kPausesKeys = {"opening_ms", "closing_ms"};

// The readers take their entry by position (top level 0, marquee 1, prompt 2, credits 3, pauses
// 4), so the order here must match the indexes they use.
constexpr std::array<TableKeys, 5> kTables = {{
    {"", kTopKeys},
    {"marquee", kMarqueeKeys},
    {"prompt", kPromptKeys},
    {"credits", kCreditsKeys},
    {"pauses", kPausesKeys},
}};

// Gives "marquee.row" for a section's key and plain "picture" for one at the top level.
std::string key_name(std::string_view table, std::string_view key) {
  return table.empty() ? std::string(key) : std::string(table) + "." + std::string(key);
}

// Throws at the first unknown key. toml++ keeps a table sorted by key, so of several it is the
// first by name, not by line.
void refuse_unknown_keys(const toml::table& table, const TableKeys& known) {
  for (const auto& [key, node] : table) {
    const std::string_view name = key.str();
    if (std::find(known.keys.begin(), known.keys.end(), name) == known.keys.end()) {
      fail(node, key_name(known.table, name),
           known.table.empty() ? "unknown key (the keys are picture, plain_picture, [marquee], "
                                 "[prompt], [credits] and [pauses])"
                               : "unknown key in [" + std::string(known.table) + "]");
    }
  }
}

// A table of the file: the top level, or one of its sections when given.
const toml::table* section(const toml::table& top, std::string_view name) {
  const toml::node* node = top.get(name);
  if (node == nullptr) return nullptr;
  // [[marquee]] is an array of tables in TOML and is refused here, while an inline marquee = { ...
  // } is a table like any other.
  if (!node->is_table())
    fail(*node, std::string(name), "must be a table, [" + std::string(name) + "]");
  return node->as_table();
}

// The text `utf8` as code page 437, every character checked.
std::string cp437_text(const toml::node& node, const std::string& key, std::string_view utf8) {
  // Grows by one byte a character, so its size is the text's width in cells and, plus one, the
  // position named in an error.
  std::string text;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // The lead byte alone tells the length, which holds for valid UTF-8, as toml++ hands over its
    // strings. For C3 A9 the length is 2, the mask 0x7F >> 2 = 0x1F leaves 3, and 3 << 6 | 0x29
    // makes U+00E9.
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t code_point = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length && i + k < utf8.size(); ++k) {
      code_point = (code_point << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    }
    const std::optional<std::uint8_t> byte = cp437_from_code_point(code_point);
    if (!byte) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(code_point));
      // A control character is named in words: quoted raw, a line feed would break the error line
      // in two.
      const std::string character = code_point < 0x20 || code_point == 0x7F
                                        ? std::string("a control character")
                                        : in_quotes(utf8.substr(i, length));
      fail(node, key,
           character + " (" + hex + ", character " + std::to_string(text.size() + 1) +
               ") has no code page 437 form");
    }
    text += static_cast<char>(*byte);
    i += length;
  }
  return text;
}

std::string read_text(const toml::table& table, std::string_view table_name, std::string_view name,
                      std::string fallback) {
  const toml::node* node = table.get(name);
  // Only a missing key falls back. An empty text in the file is returned as empty, and a caller
  // that cannot take one has to refuse it itself, as read_marquee does.
  if (node == nullptr) return fallback;
  const std::string key = key_name(table_name, name);
  if (!node->is_string()) fail(*node, key, "must be a text in double quotes");
  return cp437_text(*node, key, node->as_string()->get());
}

int read_number(const toml::table& table, std::string_view table_name, std::string_view name,
                int fallback, int low, int high, std::string_view unit) {
  const toml::node* node = table.get(name);
  if (node == nullptr) return fallback;
  const std::string key = key_name(table_name, name);
  if (!node->is_integer()) fail(*node, key, "must be a whole number");
  const std::int64_t value = node->as_integer()->get();
  // Compared while still 64 bits wide, so a value too large for int is refused before the cast
  // below could change it. Both bounds are themselves allowed.
  if (value < low || value > high) {
    fail(*node, key,
         std::to_string(value) + " is outside " + std::to_string(low) + " to " +
             std::to_string(high) + std::string(unit));
  }
  return static_cast<int>(value);
}

// The 16 text-mode colours' names, by number; spaces, '-' and '_' and letter case aside, and
// "gray" for "grey".
constexpr std::array<std::string_view, 16> kColourNames = {
    "black",    "blue",         "green",    "cyan",      "red",        "magenta",
    "brown",    "lightgrey",    "darkgrey", "lightblue", "lightgreen", "lightcyan",
    "lightred", "lightmagenta", "yellow",   "white"};

// Looks the name up with separators dropped, letters lowered and "gray" respelled: "Light-Gray"
// becomes "lightgrey", found at index 7, which is the colour's number. An empty or unknown name
// gives nullopt.
std::optional<int> colour_named(std::string_view name) {
  std::string plain;
  for (const char c : name) {
    if (c == ' ' || c == '-' || c == '_') continue;
    plain += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  if (const std::size_t gray = plain.find("gray"); gray != std::string::npos) {
    plain.replace(gray, 4, "grey");
  }
  const auto found = std::find(kColourNames.begin(), kColourNames.end(), plain);
  if (found == kColourNames.end()) return std::nullopt;
  return static_cast<int>(found - kColourNames.begin());
}

int read_colour(const toml::table& table, std::string_view table_name, int fallback) {
  const toml::node* node = table.get("colour");
  if (node == nullptr) return fallback;
  const std::string key = key_name(table_name, "colour");
  if (node->is_string()) {
    const std::optional<int> colour = colour_named(node->as_string()->get());
    if (!colour) {
      fail(*node, key,
           in_quotes(node->as_string()->get()) +
               " is no colour (0 to 15, or black, blue, green, cyan, red, magenta, brown, light "
               "grey, dark grey, light blue, light green, light cyan, light red, light magenta, "
               "yellow, white)");
    }
    return *colour;
  }
  if (!node->is_integer()) fail(*node, key, "must be a colour number 0 to 15 or a colour's name");
  // The type is settled above, so this call adds the range check; the fallback goes unused, as the
  // key is there.
  return read_number(table, table_name, "colour", fallback, 0, 15, "");
}

// The ad's name: the file's, without its folder and its extension.
std::string ad_name_of(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = name.rfind('.');
  // A dot at the very start begins no extension: ".toml" stays whole, while
  // "ads/summer.night.toml" gives "summer.night", losing only its last part.
  if (dot != std::string_view::npos && dot > 0) name = name.substr(0, dot);
  return std::string(name);
}

// A path the file names, relative to the file's own folder.
std::string beside(const std::string& ad_path, std::string_view named) {
  if (named.starts_with('/')) return std::string(named);
  const std::size_t slash = ad_path.rfind('/');
  // The folder keeps its slash: "ads/spring.toml" naming "spring.ans" gives "ads/spring.ans". When
  // the ad's path has no slash, the name stands alone, relative to the working directory.
  return (slash == std::string::npos ? std::string() : ad_path.substr(0, slash + 1)) +
         std::string(named);
}

void read_marquee(const toml::table& top, AdMarquee& marquee) {
  const toml::table* table = section(top, "marquee");
  if (table == nullptr) return;
  refuse_unknown_keys(*table, kTables[1]);
  marquee.message = read_text(*table, "marquee", "message", marquee.message);
  // Measured after the conversion to code page 437, when each character is one byte, so an
  // accented letter counts once.
  if (marquee.message.empty() || marquee.message.size() > kMaxMarqueeMessage) {
    fail(*table->get("message"), "marquee.message",
         "must hold 1 to " + std::to_string(kMaxMarqueeMessage) + " characters, not " +
             std::to_string(marquee.message.size()));
  }
  marquee.row = read_number(*table, "marquee", "row", marquee.row, 1, kRows,
                            ": the window lies outside the page's rows");
  marquee.left = read_number(*table, "marquee", "left", marquee.left, 1, kColumns,
                             ": the window lies outside the page's columns");
  marquee.right = read_number(*table, "marquee", "right", marquee.right, 1, kColumns,
                              ": the window lies outside the page's columns");
  // Checked once both sides are known, since either may come from the file or be the default.
  // Equal columns pass and make a window one cell wide. The error is put on `right` when the file
  // sets it, else on `left`, so that it can name a line.
  if (marquee.left > marquee.right) {
    const toml::node* node =
        table->get("right") != nullptr ? table->get("right") : table->get("left");
    fail(*node, node == table->get("right") ? "marquee.right" : "marquee.left",
         "the window's right column " + std::to_string(marquee.right) +
             " lies left of its left column " + std::to_string(marquee.left));
  }
  marquee.colour = read_colour(*table, "marquee", marquee.colour);
  marquee.frame_ms =
      read_number(*table, "marquee", "frame_ms", marquee.frame_ms, 0, kMaxMilliseconds, " ms");
}

void read_prompt(const toml::table& top, AdPrompt& prompt) {
  const toml::table* table = section(top, "prompt");
  if (table == nullptr) return;
  refuse_unknown_keys(*table, kTables[2]);
  prompt.text = read_text(*table, "prompt", "text", prompt.text);
  // The answer ends with a new line, which from rows 24 and 25 would scroll the page.
  prompt.row = read_number(*table, "prompt", "row", prompt.row, 1, kScrollRows - 1,
                           ": the answer's line end scrolls the page from row 24 on");
  prompt.column =
      read_number(*table, "prompt", "column", prompt.column, 1, kColumns, ": outside the page");
  // Columns count from 1, hence the + 1: at column kColumns there is still room for one character.
  // An empty text passes.
  const int room = kColumns + 1 - prompt.column;
  if (static_cast<int>(prompt.text.size()) > room) {
    // The text is blamed when the file gives it. With only a column set, it is the default text
    // that no longer fits, and the column is named.
    const toml::node* node =
        table->get("text") != nullptr ? table->get("text") : table->get("column");
    fail(*node, node == table->get("text") ? "prompt.text" : "prompt.column",
         "the prompt's " + std::to_string(prompt.text.size()) + " characters do not fit row " +
             std::to_string(prompt.row) + " from column " + std::to_string(prompt.column) + " (" +
             std::to_string(room) + " columns left)");
  }
  prompt.colour = read_colour(*table, "prompt", prompt.colour);
}

void read_credits(const toml::table& top, AdCredits& credits) {
  const toml::table* table = section(top, "credits");
  if (table == nullptr) return;
  refuse_unknown_keys(*table, kTables[3]);
  if (const toml::node* node = table->get("lines"); node != nullptr) {
    if (!node->is_array()) fail(*node, "credits.lines", "must be a list of texts, [\"...\", ...]");
    const toml::array& lines = *node->as_array();
    if (lines.size() > static_cast<std::size_t>(kMaxCreditLines)) {
      fail(*node, "credits.lines",
           std::to_string(lines.size()) + " lines, more than the " +
               std::to_string(kMaxCreditLines) + " the screen holds");
    }
    // A list in the file replaces the default lines and does not add to them, so an empty list
    // leaves no credit lines. Without the key the defaults stay.
    credits.lines.clear();
    for (const toml::node& line : lines) {
      // Faults are raised on the line's own node, so in a list spread over several lines the error
      // gives the one concerned.
      if (!line.is_string()) fail(line, "credits.lines", "must be a list of texts");
      std::string text = cp437_text(line, "credits.lines", line.as_string()->get());
      if (text.size() > static_cast<std::size_t>(kColumns)) {
        fail(line, "credits.lines",
             "a line of " + std::to_string(text.size()) + " characters, longer than the " +
                 std::to_string(kColumns) + " of a row");
      }
      credits.lines.push_back(std::move(text));
    }
  }
  credits.colour = read_colour(*table, "credits", credits.colour);
}

void read_pauses(const toml::table& top, AdPauses& pauses) {
  const toml::table* table = section(top, "pauses");
  if (table == nullptr) return;
  refuse_unknown_keys(*table, kTables[4]);
  pauses.opening_ms =
      read_number(*table, "pauses", "opening_ms", pauses.opening_ms, 0, kMaxMilliseconds, " ms");
  pauses.closing_ms =
      read_number(*table, "pauses", "closing_ms", pauses.closing_ms, 0, kMaxMilliseconds, " ms");
}

void read_pictures(const toml::table& top, const std::string& path, AdPicture& picture) {
  const toml::node* node = top.get("picture");
  if (node == nullptr) throw AdError{{0, "picture"}, "missing: the ad's picture file"};
  if (!node->is_string()) fail(*node, "picture", "must be a file name in double quotes");
  ArtRead read = read_art_file(beside(path, node->as_string()->get()));
  // The art reader's message becomes the text of this error, placed at the key that named the
  // file.
  if (!read.page) fail(*node, "picture", read.error);
  picture.art = std::move(read.page);

  const toml::node* plain = top.get("plain_picture");
  // Optional: without it plain_lines keeps what it started with.
  if (plain == nullptr) return;
  if (!plain->is_string()) fail(*plain, "plain_picture", "must be a file name in double quotes");
  PlainPicture lines = read_plain_picture_file(beside(path, plain->as_string()->get()));
  if (!lines.error.empty()) fail(*plain, "plain_picture", lines.error);
  picture.plain_lines = std::move(lines.lines);
}

Advertisement read_advertisement(const toml::table& top, const std::string& path) {
  // Vetted before any section is read, so a misspelt [marque] is an error and not a marquee
  // quietly left at its defaults.
  refuse_unknown_keys(top, kTables[0]);
  Advertisement ad;
  ad.name = ad_name_of(path);
  read_marquee(top, ad.marquee);
  read_prompt(top, ad.prompt);
  read_credits(top, ad.credits);
  read_pauses(top, ad.pauses);
  // The pictures last: every key is checked before a file is opened.
  read_pictures(top, path, ad.picture);
  return ad;
}

// Reads the ad file at `path` into `text`; the error naming the file, or empty.
std::string read_whole_file(const std::string& path, std::string& text) {
  std::vector<std::uint8_t> bytes;
  const BoundedRead read = read_bounded_file(path, kMaxAdFileBytes, bytes);
  switch (read.fault) {
    case BoundedRead::Fault::none:
      text.assign(bytes.begin(), bytes.end());
      return {};
    case BoundedRead::Fault::system_call:
      return path + ": " + std::strerror(read.error);
    case BoundedRead::Fault::directory:
    case BoundedRead::Fault::not_regular:
      return path + ": not a regular file";
    // Leaves the switch for the message below, whose 1 MiB is written by hand and has to follow
    // kMaxAdFileBytes.
    case BoundedRead::Fault::too_large:
      break;
  }
  return path + ": over the 1 MiB an ad file may take";
}

// The ad file as toml++ is given it: ASCII alone, the same TOML. toml++ 3.3 asks of a character
// beyond ASCII, wherever it stands outside a text (a key, a value, the bytes an error message
// takes in), whether it is a blank, through a table that does not cover most of them: undefined
// behaviour. So each text in quotes is given as a text in double quotes whose characters beyond
// ASCII are \u escapes (a literal text's backslashes and double quotes escaped too), and a
// comment's characters beyond ASCII are question marks; lines stay where they are. A character
// beyond ASCII anywhere else, where TOML allows none, or bytes that are not UTF-8, are refused
// here, on their line.
struct AsciiToml {
  // After a refusal this holds only what was rewritten up to that point, and read_ad_text does not
  // parse it.
  std::string text;
  int refused_line = 0;  // 0: the text is given
  std::string why;
};

AsciiToml ascii_toml(std::string_view text) {
  // Where the scan stands: outside the texts, in a comment, or in a text of one line or several,
  // in double quotes (basic) or single ones (literal). Quoted keys go through the same states as
  // values, since both are written alike.
  enum class In { top, comment, basic, literal, basic_lines, literal_lines } in = In::top;
  AsciiToml result;
  std::string& out = result.text;
  out.reserve(text.size() + text.size() / 8);
  int line = 1;
  const auto quotes_at = [&text](std::size_t at, char quote) {
    std::size_t n = 0;
    while (at + n < text.size() && text[at + n] == quote) ++n;
    return n;
  };
  const auto refuse = [&](std::string why) {
    result.refused_line = line;
    result.why = std::move(why);
    return result;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const auto byte = static_cast<unsigned char>(c);
    if (c == '\n') {
      // Every line break comes through here, those inside texts of several lines included, so that
      // a refusal names the right line.
      ++line;
      if (in == In::comment || in == In::basic || in == In::literal) {
        // A one-line text ends at its line's end: unclosed, which toml++ reports.
        if (in == In::literal) out += '"';
        in = In::top;
      }
      out += c;
      continue;
    }
    if (byte >= 0x80) {
      if (in == In::top) {
        return refuse("a character beyond ASCII outside the texts in quotes and the comments");
      }
      // One whole UTF-8 character.
      const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 0;
      char32_t code_point = byte & (0x7F >> length);
      // A byte below 0xC0 cannot start a character and has length 0; from 0xF5 on the code point
      // would pass U+10FFFF. The length is held against what is left of the text before a
      // following byte is read.
      bool valid = length > 0 && byte < 0xF5 && i + length <= text.size();
      for (std::size_t k = 1; valid && k < length; ++k) {
        const auto next = static_cast<unsigned char>(text[i + k]);
        valid = (next & 0xC0) == 0x80;
        code_point = (code_point << 6) | (next & 0x3F);
      }
      // The least code point each length may carry, indexed by length. C0 AF would give 0x2F in
      // two bytes, below 0x80, and is refused as overlong; the surrogates D800 to DFFF are refused
      // below as well.
      constexpr char32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
      valid = valid && code_point >= kShortest[length] && code_point <= 0x10FFFF &&
              (code_point < 0xD800 || code_point > 0xDFFF);
      if (!valid) return refuse("bytes that are not UTF-8");
      // The loop's own ++i steps over the last byte.
      i += length - 1;
      if (in == In::comment) {
        out += '?';
        continue;
      }
      char escape[16];
      std::snprintf(escape, sizeof escape, code_point > 0xFFFF ? "\\U%08X" : "\\u%04X",
                    static_cast<unsigned>(code_point));
      out += escape;
      continue;
    }
    switch (in) {
      case In::top:
        if (c == '#') {
          in = In::comment;
        } else if (c == '"' || c == '\'') {
          // Two quotes in a row are an empty text of one line: the first opens it here and the
          // second closes it on the next turn.
          const bool lines = quotes_at(i, c) >= 3;
          in = c == '"' ? (lines ? In::basic_lines : In::basic)
                        : (lines ? In::literal_lines : In::literal);
          out += lines ? "\"\"\"" : "\"";
          if (lines) i += 2;
          continue;
        }
        out += c;
        break;
      case In::comment:
        out += c;
        break;
      case In::basic:
      case In::basic_lines:
        // The backslash takes the next byte with it, so \" does not end the text. One before a
        // line break is copied alone further down, which leaves the break to the branch at the top
        // of the loop, where it is counted.
        if (c == '\\' && i + 1 < text.size() && text[i + 1] != '\n') {
          out += c;
          out += text[++i];  // an escaped quote or backslash ends nothing
          continue;
        }
        // One or two quotes inside a text of several lines belong to it and are copied as they
        // stand.
        if (c == '"' && (in == In::basic || quotes_at(i, '"') >= 3)) {
          // Up to two quotes of the text itself may stand before the closing three.
          const std::size_t closing =
              in == In::basic ? 1 : std::min<std::size_t>(quotes_at(i, '"'), 5);
          out.append(closing, '"');
          i += closing - 1;
          in = In::top;
          continue;
        }
        out += c;
        break;
      case In::literal:
      case In::literal_lines:
        if (c == '\'' && (in == In::literal || quotes_at(i, '\'') >= 3)) {
          // Five single quotes close a text that itself ends in two of them: they come out as two
          // single quotes and then three double ones.
          const std::size_t closing =
              in == In::literal ? 1 : std::min<std::size_t>(quotes_at(i, '\''), 5);
          // The literal text's own quotes before the closing three, then its end.
          for (std::size_t k = 3; k < closing; ++k) out += '\'';
          out += in == In::literal ? "\"" : "\"\"\"";
          i += closing - 1;
          in = In::top;
          continue;
        }
        // Plain characters in a literal text, but in double quotes one would start an escape and
        // the other end the text: 'C:\art' becomes "C:\\art".
        if (c == '\\' || c == '"') out += '\\';
        out += c;
        break;
    }
  }
  if (in == In::literal) out += '"';
  return result;
}

}  // namespace

// Builds lines such as "ads/spring.toml:7: key 'marquee.row': ..."; a line of 0 or an empty key
// drops out together with its punctuation.
std::string ad_error_line(std::string_view path, const AdPlace& place, std::string_view what) {
  std::string line(path);
  if (place.line > 0) line += ":" + std::to_string(place.line);
  line += ": ";
  if (!place.key.empty()) line += "key " + in_quotes(place.key) + ": ";
  line += what;
  return line;
}

AdRead read_ad_text(std::string_view text, const std::string& path) {
  AdRead result;
  // Must run before the parser, which is then given the rewritten text and never the file's own
  // bytes.
  const AsciiToml ascii = ascii_toml(text);
  if (ascii.refused_line > 0) {
    result.error = ad_error_line(path, {ascii.refused_line, {}}, ascii.why);
    return result;
  }
  // Two kinds of fault end up here: toml++ throws parse_error for bad TOML, the readers throw
  // AdError for a wrong key or value. ad is assigned only once read_advertisement has returned, so
  // it stays empty beside an error.
  try {
    const toml::table top = toml::parse(ascii.text, path);
    result.ad = read_advertisement(top, path);
  } catch (const toml::parse_error& error) {
    result.error =
        ad_error_line(path, {static_cast<int>(error.source().begin.line), {}}, error.description());
  } catch (const AdError& error) {
    result.error = ad_error_line(path, error.place, error.what);
  }
  return result;
}

AdRead read_ad_file(const std::string& path) {
  AdRead result;
  std::string text;
  result.error = read_whole_file(path, text);
  // An empty text goes on from here: it is valid TOML with no keys, and ends in the error for the
  // missing picture.
  if (!result.error.empty()) return result;
  return read_ad_text(text, path);
}

}  // namespace bbs
