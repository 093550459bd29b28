// A server the tests start themselves (systemd-socket-activate, sshd): its standard output and
// error go to a pipe the test reads as its log, and it is ready once the log says so.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace bbs::testing {

class ServerProcess {
 public:
  ServerProcess() = default;
  ~ServerProcess();
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Starts `command` (found on PATH) in `working_directory`, standard input /dev/null, and waits
  // until its log holds `ready`. False if it ended first (it could not take its port, say) or
  // never said so: it is then gone, and may be started again.
  bool start(const std::vector<std::string>& command,
             const std::filesystem::path& working_directory, std::string_view ready);
  // Ends it (SIGTERM) and waits for it.
  void stop();
  bool running() const { return pid_ > 0; }

  // Reads what has come to the log, waiting up to `timeout` for it.
  void read_log(std::chrono::milliseconds timeout);
  // The log so far.
  const std::string& log();

 private:
  void close_log();

  pid_t pid_ = -1;
  int log_fd_ = -1;
  std::string log_;
};

}  // namespace bbs::testing
