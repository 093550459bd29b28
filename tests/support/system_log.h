// The system log as one process sees it: a datagram socket of the test's own, put at /dev/log for
// a child alone, in a mount namespace of its own made between fork and exec, so the lines the
// program sends with syslog(3) reach the test and no machine's log. Making the namespace needs
// root (CAP_SYS_ADMIN); where it cannot be made, available() says so and the test skips.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "support/pty_session.h"
#include "support/temp_dir.h"

namespace bbs::testing {

class SystemLog {
 public:
  SystemLog();
  ~SystemLog();
  SystemLog(const SystemLog&) = delete;
  SystemLog& operator=(const SystemLog&) = delete;

  // Whether a child can be given this log here (a mount namespace can be made).
  bool available() const { return available_; }

  // In a child between fork and exec: makes /dev/log this log's socket for the child and what it
  // runs. Makes only system calls, every path made beforehand. False if it could not.
  bool put_in_child() const;

  // The messages received so far, each without syslog's "<PRI>date ident[pid]: " head.
  const std::vector<std::string>& messages();
  // Waits until a message holds `text`; true if one does.
  bool wait_for_message(std::string_view text,
                        std::chrono::milliseconds timeout = kGenerousTimeout);

 private:
  void read_messages();

  // One entry of /dev, as the child's copy of /dev takes it over.
  struct DeviceEntry {
    std::string real;  // "/dev/pts"
    std::string copy;  // the same in the staging folder
    std::string link;  // a symbolic link's target, or empty
    bool directory = false;
  };

  TempDir folder_;
  std::string socket_path_;
  std::string staging_;  // the child's /dev, put together here when /dev has no log of its own
  std::string staging_log_;
  bool dev_log_exists_ = false;
  std::vector<DeviceEntry> devices_;
  int fd_ = -1;
  bool available_ = false;
  std::vector<std::string> messages_;
};

}  // namespace bbs::testing
