/*
 * Loads a whole file into memory under a size limit. read_bounded_file makes the system calls and
 * reports a fault code; read_art_bytes calls it with the art limit and turns the fault into a
 * message that names the file by its printable path.
 */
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

BoundedRead read_bounded_file(const std::string& path, std::size_t limit,
                              std::vector<std::uint8_t>& bytes) {
  using Fault = BoundedRead::Fault;
  bytes.clear();
  // O_NONBLOCK keeps the open from waiting on a FIFO with no writer, which the test for a regular
  // file then refuses.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return {Fault::system_call, errno};
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};
  struct stat status {};
  // Asked of the open descriptor, not the path, so the file checked is the file read.
  if (fstat(fd, &status) != 0) return {Fault::system_call, errno};
  if (S_ISDIR(status.st_mode)) return {Fault::directory};
  if (!S_ISREG(status.st_mode)) return {Fault::not_regular};
  if (static_cast<std::uintmax_t>(status.st_size) > limit) return {Fault::too_large};
  // Room is made for the size the file has and one byte more (a start reads its picture: zeroing
  // the limit's whole MiB costs more than the rest of the read), then more as it grows.
  bytes.assign(static_cast<std::size_t>(status.st_size) + 1, 0);
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
      // A full buffer may mean the file grew, so it doubles, up to limit + 1 bytes. A 100-byte
      // file gets 101: one read gives 100, the next gives 0 and ends the loop. At limit + 1 the
      // buffer stays as it is, and filling it ends the loop with the excess byte as proof.
      if (got == bytes.size() && bytes.size() <= limit) {
        bytes.resize(std::min(bytes.size() * 2, limit + 1));
      }
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      // Saved first, since later calls may change errno.
      const int error = errno;
      bytes.clear();
      return {Fault::system_call, error};
    }
  }
  bytes.resize(got);
  if (got > limit) {
    bytes.clear();
    return {Fault::too_large};
  }
  return {};
}

std::string read_art_bytes(const std::string& path, std::vector<std::uint8_t>& bytes) {
  const std::string name = printable_text(path);
  const BoundedRead read = read_bounded_file(path, kArtFileLimit, bytes);
  switch (read.fault) {
    case BoundedRead::Fault::none:
      return {};
    case BoundedRead::Fault::system_call:
      return name + ": " + std::strerror(read.error);
    case BoundedRead::Fault::directory:
      return name + ": a directory, not a file";
    case BoundedRead::Fault::not_regular:
      return name + ": not a regular file";
    case BoundedRead::Fault::too_large:
      break;
  }
  return name + ": more than the 1 MiB an art file may have";
}

}  // namespace bbs
