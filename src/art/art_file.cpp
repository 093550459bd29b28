#include "art/art_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "art/art_page.h"
#include "host/printable_text.h"

namespace bbs {

std::string read_art_bytes(const std::string& path, std::vector<std::uint8_t>& bytes) {
  const std::string name = printable_text(path);
  const std::string too_large = name + ": more than the 1 MiB an art file may have";
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return name + ": " + std::strerror(errno);
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  struct stat status {};
  if (fstat(fd, &status) != 0) return name + ": " + std::strerror(errno);
  if (S_ISDIR(status.st_mode)) return name + ": a directory, not a file";
  if (!S_ISREG(status.st_mode)) return name + ": not a regular file";
  if (static_cast<std::uintmax_t>(status.st_size) > kArtFileLimit) return too_large;
  // At most one byte past the limit is read, so a file that grew meanwhile is refused too. Room
  // is made for the size the file has and one byte more (a start reads its picture: zeroing the
  // limit's whole MiB costs more than the rest of the read), then more as it grows.
  bytes.assign(static_cast<std::size_t>(status.st_size) + 1, 0);
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
      if (got == bytes.size() && bytes.size() <= kArtFileLimit) {
        bytes.resize(std::min(bytes.size() * 2, kArtFileLimit + 1));
      }
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      bytes.clear();
      return name + ": " + std::strerror(errno);
    }
  }
  bytes.resize(got);
  if (got > kArtFileLimit) {
    bytes.clear();
    return too_large;
  }
  return {};
}

}  // namespace bbs
