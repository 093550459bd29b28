/*
 * Checks the result of reading art: first that it is a page or an error, then, for a page, its
 * counts and findings. The page is next drawn for three terminals and the bytes searched for
 * strays, and last exported and read back, cell against cell. The first failure ends the checks
 * and is returned.
 */
#include "art_page_check.h"

#include <algorithm>
#include <span>

#include "art/ans_export.h"
#include "render/screen_output.h"
#include "support/terminal_bytes.h"

namespace bbs::fuzz {
namespace {

bool has_control_byte(std::string_view text) {
  // Without the cast below, a byte above 127 would be negative where char is signed, and pass for
  // a control byte.
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

std::string page_failure(const ArtPage& page, std::string_view file_name) {
  // If all but 10 cells equal a default Cell, the page must report 10 drawn.
  const int blank =
      static_cast<int>(std::count(page.cells.cells.begin(), page.cells.cells.end(), Cell{}));
  if (page.cells_drawn != kRows * kColumns - blank) {
    return "cells drawn " + std::to_string(page.cells_drawn) + " where " +
           std::to_string(kRows * kColumns - blank) + " are not blank";
  }
  if (page.art_width < 0 || page.art_height < 0) return "a negative art size";
  for (const ArtFinding& finding : page.findings) {
    if (!finding.where.starts_with(file_name)) return "a finding that does not name the file";
    if (finding.text.empty()) return "a finding that says nothing";
    if (has_control_byte(finding.where) || has_control_byte(finding.text)) {
      return "a control byte in the finding '" + finding.text + "'";
    }
  }
  const ScreenRequest request{.page = &page.cells,
                              .bright_backgrounds = page.bright_backgrounds,
                              .palette = page.palette ? &*page.palette : nullptr};
  for (const char* type : {"syncterm", "vt100", "xterm"}) {
    TerminalProfile profile = profile_for_terminal_type(type);
    if (profile.family == TerminalFamily::xterm) profile.colours = ColourMode::truecolor;
    // A new record for each terminal, so no drawing leans on what another was sent.
    TerminalShown shown;
    std::string out;
    render_update(shown, request, profile, out);
    if (const std::string stray = testing::stray_byte_for(out, profile); !stray.empty()) {
      return std::string("drawn for ") + type + ": " + stray;
    }
  }
  const std::string exported = export_ans(page, "fuzz");
  const ArtRead back =
      read_art(std::span(reinterpret_cast<const std::uint8_t*>(exported.data()), exported.size()),
               "back.ans");
  if (!back.page) return "the export does not read back: " + back.error;
  for (std::size_t i = 0; i < page.cells.cells.size(); ++i) {
    const Cell cell = page.cells.cells[i];
    // The export changes some characters, so the expected cell goes through the same change; its
    // attribute must come back as it was.
    if (!(Cell{exported_character(cell.character), cell.attribute} == back.page->cells.cells[i])) {
      return "the export reads back otherwise at cell " + std::to_string(i);
    }
  }
  // A setting of the whole page, which comparing cells cannot show.
  if (back.page->bright_backgrounds != page.bright_backgrounds) {
    return "the export loses the bright backgrounds";
  }
  return "";
}

}  // namespace

std::string art_page_failure(const ArtRead& read, std::string_view file_name) {
  // Both sides agree when page and error are both there or both missing.
  if (read.page.has_value() == !read.error.empty()) return "a page and an error, or neither";
  if (!read.page) {
    if (!read.error.starts_with(std::string(file_name) + ": ")) {
      return "an error that does not name the file: " + read.error;
    }
    return "";
  }
  return page_failure(*read.page, file_name);
}

}  // namespace bbs::fuzz
