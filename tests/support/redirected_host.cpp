/*
 * Feeds a host terminal from a pipe filled before the take-over and collects its screen in a file
 * that can be read back at any time.
 */
#include "support/redirected_host.h"

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace bbs::testing {

RedirectedHost::RedirectedHost(std::string_view typed) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) throw std::runtime_error("pipe failed");
  if (write(pipe_fds[1], typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) {
    throw std::runtime_error("the typed bytes do not fit the pipe");
  }
  // With no writer left, the host meets end of input after the last typed byte instead of waiting
  // for more.
  close(pipe_fds[1]);
  output_fd_ = open((dir_.path() / "screen.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (output_fd_ < 0) throw std::runtime_error("cannot create the screen file");
  if (!host_take_over(host, pipe_fds[0], output_fd_)) {
    throw std::runtime_error("redirected input is taken over without changing modes");
  }
}

RedirectedHost::~RedirectedHost() {
  close(host.keyboard.fd);
  close(output_fd_);
}

// Opens the file afresh, so reading leaves the write position of `output_fd_` alone.
std::string RedirectedHost::output() const {
  std::ifstream in(dir_.path() / "screen.out", std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace bbs::testing
