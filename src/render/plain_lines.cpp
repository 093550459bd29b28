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
  std::array<std::string, kRows> texts;
  for (int row = 1; row <= kRows; ++row) texts[row - 1] = row_text(*request.page, row);
  int row = 1;
  while (row <= kRows) {
    // A line goes on into the next row while its row is full, as a typed answer wraps.
    int end = row;
    while (end < kRows && texts[static_cast<std::size_t>(end - 1)].size() == kColumns) ++end;
    std::string text;
    std::string printed;
    for (int r = row; r <= end; ++r) {
      text += texts[static_cast<std::size_t>(r - 1)];
      printed += shown.rows[static_cast<std::size_t>(r - 1)];
    }
    const bool open = shown.open_row >= row && shown.open_row <= end;
    if (text != printed) {
      if (open && text.starts_with(printed)) {
        out += std::string_view(text).substr(printed.size());
      } else if (open && printed.starts_with(text)) {
        for (std::size_t n = printed.size() - text.size(); n > 0; --n) out += "\b \b";
      } else if (!text.empty()) {
        if (shown.open_row != 0) out += "\r\n";
        out += text;
        shown.open_row = end;
      }
    }
    // The open line ends on its last row that holds text.
    if (shown.open_row >= row && shown.open_row <= end) {
      shown.open_row = row;
      for (int r = row; r <= end; ++r) {
        if (!texts[static_cast<std::size_t>(r - 1)].empty()) shown.open_row = r;
      }
    }
    for (int r = row; r <= end; ++r) {
      shown.rows[static_cast<std::size_t>(r - 1)] =
          std::move(texts[static_cast<std::size_t>(r - 1)]);
    }
    row = end + 1;
  }
}

}  // namespace bbs
