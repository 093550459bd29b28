/*
 * Gives a test a working directory with the shipped picture in it, and works out from the same
 * file the page that picture puts on the screen.
 */
#include "support/show_directory.h"

#include <fstream>
#include <iterator>
#include <string>

namespace bbs::testing {

ShowDirectory::ShowDirectory() {
  if (std::filesystem::exists(kShippedPicture)) {
    std::filesystem::copy_file(kShippedPicture, dir.path() / "plax.bin");
  }
}

VideoBuffer shipped_picture_page() {
  VideoBuffer page;
  std::ifstream in(kShippedPicture, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (bytes.size() < 7) return page;
  // The body's length is little-endian: bytes 0xA0 0x0F give 0x0FA0, 4000. The copy below stops at
  // this length, the page's end or the file's end, whichever comes first.
  const std::size_t length = static_cast<unsigned char>(bytes[5]) |
                             (static_cast<std::size_t>(static_cast<unsigned char>(bytes[6])) << 8);
  auto* cells = reinterpret_cast<std::uint8_t*>(page.cells.data());
  for (std::size_t i = 0; i < length && i < kPageBytes && 7 + i < bytes.size(); ++i) {
    cells[i] = static_cast<std::uint8_t>(bytes[7 + i]);
  }
  return page;
}

}  // namespace bbs::testing
