#include "host/output_port.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

namespace bbs {
namespace {

bool same_file(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_rdev == b.st_rdev;
}

// The master side of a pseudo-terminal: opened again by name it would be a new terminal.
bool pseudo_terminal_master(int fd) {
#ifdef TIOCGPTN
  unsigned int number = 0;
  return ioctl(fd, TIOCGPTN, &number) == 0;
#else
  (void)fd;
  return false;
#endif
}

// Opens the file behind `fd` afresh for writing, non-blocking: through /proc where there is one
// (a terminal, a pipe), else by the terminal's name. -1 if neither gives the same file.
int open_own_description(int fd, const struct stat& status, bool terminal) {
  if (terminal && pseudo_terminal_master(fd)) return -1;
  constexpr int kFlags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
  const std::string proc_path = "/proc/self/fd/" + std::to_string(fd);
  int own = open(proc_path.c_str(), kFlags);
  if (own < 0 && terminal) {
    char name[PATH_MAX];
    if (ttyname_r(fd, name, sizeof name) == 0) own = open(name, kFlags);
  }
  struct stat own_status {};
  if (own >= 0 && (fstat(own, &own_status) != 0 || !same_file(status, own_status))) {
    close(own);
    own = -1;
  }
  return own;
}

}  // namespace

bool is_socket(int fd) {
  struct stat status {};
  return fstat(fd, &status) == 0 && S_ISSOCK(status.st_mode);
}

OutputPort open_output_port(int fd) {
  OutputPort port;
  port.fd = fd;
  struct stat status {};
  if (fstat(fd, &status) != 0) return port;  // the first write will find out
  if (S_ISSOCK(status.st_mode)) {
    port.socket = true;
    return port;
  }
  const bool terminal = isatty(fd) == 1;
  if (!terminal && !S_ISFIFO(status.st_mode)) return port;  // a file, /dev/null: never full
  const int own = open_own_description(fd, status, terminal);
  if (own >= 0) {
    port.fd = own;
  } else {
    port.wait_first = true;
  }
  return port;
}

long write_some(const OutputPort& port, std::string_view bytes) {
  const ssize_t n = port.socket
                        ? send(port.fd, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL)
                        : write(port.fd, bytes.data(), bytes.size());
  if (n >= 0) return static_cast<long>(n);
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
  return -1;
}

std::optional<long> unacknowledged_bytes(const OutputPort& port) {
  int count = 0;
  if (ioctl(port.fd, port.socket ? SIOCOUTQ : TIOCOUTQ, &count) != 0) return std::nullopt;
  return count;
}

}  // namespace bbs
