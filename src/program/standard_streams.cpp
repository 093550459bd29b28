#include "program/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace bbs {
namespace {

bool is_closed(int fd) {
  return fcntl(fd, F_GETFD) == -1 && errno == EBADF;
}

}  // namespace

ClosedStandardStreams open_closed_standard_streams() {
  ClosedStandardStreams closed;
  // In order from 0: an open takes the lowest free descriptor, which is then the closed one.
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (!is_closed(fd)) continue;
    if (fd == STDIN_FILENO) closed.input = true;
    if (fd == STDOUT_FILENO) closed.output = true;
    const int flags = (fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) | O_NOCTTY;
    while (open("/dev/null", flags) < 0 && errno == EINTR) {
    }
  }
  return closed;
}

}  // namespace bbs
