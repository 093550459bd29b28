// show_plax: shows a screen image file in this terminal, the way the show draws its page, and
// keeps it up until Enter is pressed. For looking at the picture without playing the show.
//
//   show_plax FILE
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "page/video_buffer.h"
#include "render/screen_output.h"

namespace {

bool write_all(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: show_plax FILE\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (!in && !in.eof()) {
    std::cerr << argv[1] << ": cannot be read\n";
    return 1;
  }
  if (file.size() < 7) {
    std::cerr << argv[1] << ": shorter than the 7-byte header\n";
    return 1;
  }

  // Like the show: the body goes to the top-left cell, as far as the page reaches.
  bbs::VideoBuffer page;
  const std::size_t length = static_cast<unsigned char>(file[5]) |
                             static_cast<std::size_t>(static_cast<unsigned char>(file[6])) << 8;
  const std::size_t shown = std::min({length, file.size() - 7, bbs::kPageBytes});
  for (std::size_t i = 0; i < shown; ++i) {
    auto& cell = page.cells[i / 2];
    (i % 2 == 0 ? cell.character : cell.attribute) = static_cast<std::uint8_t>(file[7 + i]);
  }

  bbs::TerminalShown terminal;
  std::string out;
  bbs::render_update(terminal, bbs::ScreenRequest{&page},
                     bbs::TerminalProfile{.colours = bbs::colour_mode_from_environment(
                                              std::getenv("COLORTERM"), std::getenv("TERM"))},
                     out);
  if (!write_all(out)) return 1;
  std::string line;
  std::getline(std::cin, line);
  write_all(bbs::give_back_sequence(bbs::TerminalFamily::xterm, bbs::kRows, 1) + "\n");
  return 0;
}
