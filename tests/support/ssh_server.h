// The show served to callers by SSH as the shipped contrib/ssh files serve it: a second OpenSSH
// sshd of its own (`sshd -f` with a generated configuration) on a loopback address, with a host
// key and a caller's key made for it. The guest's rules are the shipped snippet's Match block,
// given to root, who logs in with the caller's key only (PermitRootLogin prohibit-password); its
// ForceCommand runs the shipped forced command with the paths pointing at the built program and
// a folder that holds the picture.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/pty_session.h"
#include "support/server_process.h"
#include "support/temp_dir.h"

namespace bbs::testing {

// Why sshd cannot serve the show here (it is not installed, or the tests do not run as root,
// whom sshd needs to log a caller in), or empty when it can.
std::string ssh_unavailable();

// The arguments the snippet's ForceCommand line gives the forced command (--idle 300).
std::vector<std::string> snippet_forced_arguments();

// The shipped forced command written into `dir` as `bbs-ad-ssh`, runnable, pointing at the built
// program and at `show_directory`, the folder with the picture.
std::filesystem::path write_forced_command(const TempDir& dir,
                                           const std::filesystem::path& show_directory);

class SshServer {
 public:
  // Serves the show from `show_directory`, the forced command given `arguments`: by default
  // those the snippet gives it.
  explicit SshServer(const std::filesystem::path& show_directory,
                     std::vector<std::string> arguments = snippet_forced_arguments());
  ~SshServer();
  SshServer(const SshServer&) = delete;
  SshServer& operator=(const SshServer&) = delete;

  // A caller's ssh command line: `-tt` asks for a terminal even when ssh is not started in one,
  // `-T` for none.
  std::vector<std::string> caller_command(bool with_terminal) const;
  // The forced command's process id, which becomes bbs-ad's, once the session has started it.
  std::optional<pid_t> wait_for_show(std::chrono::milliseconds timeout = kGenerousTimeout) const;
  // What sshd has logged so far.
  const std::string& log() { return server_.log(); }

 private:
  bool start();

  TempDir dir_;
  std::filesystem::path config_;
  std::filesystem::path pid_file_;  // the forced command writes its process id here
  ServerProcess server_;
  std::string address_;
  int port_ = 0;
};

}  // namespace bbs::testing
