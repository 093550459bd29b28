#include "render/plain_lines.h"

#include <string_view>

namespace bbs {
namespace {

// A row of the page as printable ASCII, trailing blanks left out.
std::string row_text(const VideoBuffer& page, int row) {
  std::string text;
  for (int column = 1; column <= kColumns; ++column) {
    const std::uint8_t c = page.at(row, column).character;
    text += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : ' ';
  }
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace

void render_plain_lines(PlainLinesShown& shown, const ScreenRequest& request, std::string& out) {
  for (int row = 1; row <= kRows; ++row) {
    std::string text = row_text(*request.page, row);
    std::string& printed = shown.rows[static_cast<std::size_t>(row - 1)];
    if (text == printed) continue;
    if (row == shown.open_row && text.starts_with(printed)) {
      out += std::string_view(text).substr(printed.size());
    } else if (row == shown.open_row && printed.starts_with(text)) {
      for (std::size_t n = printed.size() - text.size(); n > 0; --n) out += "\b \b";
    } else if (!text.empty()) {
      if (shown.open_row != 0) out += "\r\n";
      out += text;
      shown.open_row = row;
    }
    printed = std::move(text);
  }
}

}  // namespace bbs
