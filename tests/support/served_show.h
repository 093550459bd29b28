// The program served to callers as a board serves it: systemd-socket-activate listening on a
// loopback address, starting `bbs-ad --telnet` for each connection with the connection as its
// standard input and output (inetd's way), in a working directory that holds the picture.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/process_probe.h"  // process_running, for the calls' ids
#include "support/pty_session.h"
#include "support/server_process.h"

namespace bbs::testing {

class ServedShow {
 public:
  // Listens on a free port of an address of its own in 127.0.0.0/8, so that tests running side
  // by side never meet; `arguments` follow --telnet.
  explicit ServedShow(const std::filesystem::path& working_directory,
                      std::vector<std::string> arguments = {},
                      const std::filesystem::path& binary = BBS_AD_BINARY);
  ~ServedShow();
  ServedShow(const ServedShow&) = delete;
  ServedShow& operator=(const ServedShow&) = delete;

  const std::string& address() const { return address_; }
  int port() const { return port_; }
  // A new connection to it, as a caller's, with its receive buffer made `receive_buffer` bytes
  // first when that is not 0; -1 if none could be made.
  int connect_caller(int receive_buffer = 0, int segment_size = 0) const;

  // The process ids of the calls started so far, waiting until there are `count` of them.
  std::vector<pid_t> wait_for_calls(std::size_t count,
                                    std::chrono::milliseconds timeout = kGenerousTimeout);
  // Waits until the call `pid` has ended; its exit status (or signal number, as the manager
  // reports it), or nothing if it is still running at the timeout.
  std::optional<int> wait_for_call_end(pid_t pid,
                                       std::chrono::milliseconds timeout = kGenerousTimeout);
  // The manager's log, with what the calls wrote to standard error.
  const std::string& log() { return manager_.log(); }

 private:
  bool start(const std::filesystem::path& working_directory,
             const std::vector<std::string>& arguments, const std::filesystem::path& binary);

  ServerProcess manager_;
  std::string address_;
  int port_ = 0;
};

// An address in 127.0.0.0/8 and a port, drawn at random: tests run side by side, each serving
// on its own address; a server that cannot take the port says so, and is started again on
// another.
std::pair<std::string, int> random_loopback_address_and_port();

}  // namespace bbs::testing
