/*
 * Turns a page that has already been read into the lines a sysop sees, without opening the file or
 * changing the page. art_check_findings owns one vector and gives Lines a reference to it;
 * describe_sauce writes through that same Lines. The order of the calls is the order of the
 * result: notes, the page's own findings, then the warnings on what terminals lose. Texts from the
 * SAUCE record pass through quoted before they are joined to a line.
 */
#include "art/art_check.h"

#include <string>

#include "host/printable_text.h"

namespace bbs {
namespace {

std::string_view format_name(ArtFormat format) {
  switch (format) {
    case ArtFormat::screen_image:
      return "the show's own screen image";
    case ArtFormat::ans:
      return ".ANS (ANSI art)";
    case ArtFormat::bin:
      return ".BIN (BinaryText)";
    case ArtFormat::xbin:
      return ".XB (XBin)";
    case ArtFormat::asc:
      return ".ASC (plain text)";
  }
  // The switch has no default, so only a value that names no enumerator gets here.
  return "";
}

// A text of the file's as a person's terminal can show it, in quotes.
std::string quoted(std::string_view text) {
  return "\"" + printable_text(text, kInTheLog) + "\"";
}

std::string_view letter_spacing_name(int bits) {
  switch (bits) {
    case 1:
      return "8 pixels";
    case 2:
      return "9 pixels";
    case 3:
      return "invalid";
    default:
      return "not said";
  }
}

std::string_view aspect_ratio_name(int bits) {
  switch (bits) {
    case 1:
      return "stretched";
    case 2:
      return "square";
    case 3:
      return "invalid";
    default:
      return "not said";
  }
}

// Refers to the caller's vector and must not outlive it; lines added here and items inserted
// straight into that vector share one order.
struct Lines {
  std::vector<ArtFinding>& lines;
  std::string file_name;

  void note(std::string_view where, std::string text) { add(where, std::move(text), false); }
  void warn(std::string_view where, std::string text) { add(where, std::move(text), true); }
  void add(std::string_view where, std::string text, bool warning) {
    std::string place = file_name;
    if (!where.empty()) place += ", " + std::string(where);
    // The false is blocks_play, so no line made here is marked as blocking play.
    lines.push_back(ArtFinding{std::move(place), std::move(text), false, warning});
  }
};

void describe_sauce(const SauceRecord& sauce, Lines& lines) {
  lines.note("SAUCE", "title " + quoted(sauce.title) + ", author " + quoted(sauce.author) +
                          ", group " + quoted(sauce.group) + ", date " + quoted(sauce.date));
  lines.note("SAUCE", "data type " + std::to_string(sauce.data_type) + ", file type " +
                          std::to_string(sauce.file_type) + ", width " +
                          std::to_string(sauce.width) + ", lines " + std::to_string(sauce.lines) +
                          ", file size " + std::to_string(sauce.file_size));
  // The first piece is made a std::string because + cannot join two character pointers.
  lines.note("SAUCE", std::string("iCE colours ") + (sauce.ice_colours ? "on" : "off") +
                          ", letter spacing " +
                          std::string(letter_spacing_name(sauce.letter_spacing)) +
                          ", aspect ratio " + std::string(aspect_ratio_name(sauce.aspect_ratio)) +
                          ", font " + (sauce.font.empty() ? "not named" : quoted(sauce.font)));
  for (std::size_t line = 0; line < sauce.comments.size(); ++line) {
    // Numbered from 1 for people: comments[0] is shown as SAUCE comment 1.
    lines.note("SAUCE comment " + std::to_string(line + 1), quoted(sauce.comments[line]));
  }
}

}  // namespace

std::vector<ArtFinding> art_check_findings(const ArtPage& page, std::string_view file_name) {
  std::vector<ArtFinding> found;
  Lines lines{found, printable_text(file_name)};
  lines.note("format", std::string(format_name(page.format)) + ", " +
                           std::to_string(page.file_bytes) + " bytes");
  lines.note("size", std::to_string(page.art_width) + " x " + std::to_string(page.art_height) +
                         " cells; the page shows 80 x 25");
  if (page.sauce) describe_sauce(*page.sauce, lines);
  lines.note("cells drawn", std::to_string(page.cells_drawn) + " of the page's 2000");
  // Copied in before any terminal warning is added, which keeps the page's findings between the
  // notes and those warnings.
  found.insert(found.end(), page.findings.begin(), page.findings.end());

  // Asked of the page, not of the SAUCE record, so the lines follow how the page was read. The
  // first is a note, as nothing is lost there; the rest are warnings.
  if (page.bright_backgrounds) {
    lines.note("iCE colours", "xterm kin show the bright backgrounds exactly");
    lines.warn("iCE colours",
               "the Linux console shows the bright backgrounds as blinking text on dark ones");
    lines.warn("iCE colours",
               "BBS terminals show the bright backgrounds with SyncTERM's bright-background mode "
               "(type syncterm); other BBS terminals show them as blinking text on dark ones");
    lines.warn("iCE colours",
               "DEC terminals show the bright backgrounds as blinking text on dark ones");
  }
  if (page.palette) {
    lines.warn("palette",
               "its own 16 colours are shown exactly only by xterm kin with true colour; the "
               "others show the text-mode colours");
  }
  return found;
}

}  // namespace bbs
