// Debian's openbsd-inetd (/usr/sbin/inetd), started by the test in the foreground (-d) on a
// configuration file of the test's own holding one service line, its service a numeric address
// and port on the loopback network that were free: no system inetd, no /etc/inetd.conf.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/server_process.h"
#include "support/temp_dir.h"

namespace bbs::testing {

inline const std::filesystem::path kInetd = "/usr/sbin/inetd";

class InetdServer {
 public:
  // `fields` is an inetd.conf service line split at its blanks; its first field, the service, is
  // replaced by the address and port this server listens on.
  explicit InetdServer(std::vector<std::string> fields);
  InetdServer(const InetdServer&) = delete;
  InetdServer& operator=(const InetdServer&) = delete;

  const std::string& address() const { return address_; }
  int port() const { return port_; }
  // A new connection to it, as a caller's; -1 if none could be made.
  int connect_caller() const;
  // What inetd wrote in debug mode: each line it read, each call it started.
  const std::string& log() { return inetd_.log(); }

 private:
  bool start(std::vector<std::string> fields);

  TempDir dir_;
  ServerProcess inetd_;
  std::string address_;
  int port_ = 0;
};

// Splits an inetd.conf service line at its blanks (spaces and tabs), as inetd does.
std::vector<std::string> inetd_fields(const std::string& line);

}  // namespace bbs::testing
