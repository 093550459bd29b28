/*
 * Finds where an ad's marquee window and its prompt would cover visible cells of the picture, and
 * words one warning for each. Both parts lie on a single row, so ad_findings counts the drawn
 * cells between two columns, ends included, and reports a part only when the count is above zero.
 */
#include "ad/ad_check.h"

namespace bbs {
namespace {

int drawn_cells(const VideoBuffer& page, int row, int left, int right) {
  int count = 0;
  for (int column = left; column <= right; ++column) count += drawn(page.at(row, column)) ? 1 : 0;
  return count;
}

std::string cells_over(const std::string& path, std::string_view what, int row, int left, int right,
                       int count) {
  return path + ": " + std::string(what) + " (row " + std::to_string(row) + ", columns " +
         std::to_string(left) + "-" + std::to_string(right) + ") lies over " +
         std::to_string(count) + " drawn cell" + (count == 1 ? "" : "s") +
         " of the picture, hidden while it is up";
}

}  // namespace

bool drawn(const Cell& cell) {
  // The foreground is not looked at: a space on blue counts as drawn, and so does a black letter
  // on black.
  const bool blank_glyph = cell.character == ' ' || cell.character == 0 || cell.character == 0xFF;
  return background_of(cell.attribute) != 0 || !blank_glyph;
}

std::vector<std::string> ad_findings(const Advertisement& ad, const std::string& path) {
  std::vector<std::string> findings;
  if (!ad.picture.art) return findings;
  const VideoBuffer& page = ad.picture.art->cells;
  const AdMarquee& marquee = ad.marquee;
  if (const int count = drawn_cells(page, marquee.row, marquee.left, marquee.right); count > 0) {
    findings.push_back(
        cells_over(path, "the marquee's window", marquee.row, marquee.left, marquee.right, count));
  }
  const AdPrompt& prompt = ad.prompt;
  const int prompt_end = prompt.column + static_cast<int>(prompt.text.size()) - 1;
  // The prompt stands on the blanked window when it shares the window's row.
  const bool on_window =
      prompt.row == marquee.row && prompt.column >= marquee.left && prompt_end <= marquee.right;
  // A prompt only partly on the window is counted over its whole span: with a window at columns
  // 10-70 and a prompt at 65-72, cells 65-70 count for both.
  if (!prompt.text.empty() && !on_window) {
    if (const int count = drawn_cells(page, prompt.row, prompt.column, prompt_end); count > 0) {
      findings.push_back(
          cells_over(path, "the prompt", prompt.row, prompt.column, prompt_end, count));
    }
  }
  return findings;
}

}  // namespace bbs
