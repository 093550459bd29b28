/*
 * Runs a private sshd on a random loopback address and builds the ssh command line that reaches
 * it. The constructor makes the keys, turns the shipped files into a forced command and a guest
 * block in a temporary folder, then calls start() until sshd listens. Each try picks a new address
 * and port and rewrites the configuration and known_hosts, so caller_command() fits the last try.
 * The forced command leaves its process id in the same folder, where wait_for_show() and the
 * destructor find it.
 */
#include "support/ssh_server.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/command_run.h"
#include "support/served_show.h"

namespace bbs::testing {
namespace {

using Clock = std::chrono::steady_clock;

const std::filesystem::path kSshd = "/usr/sbin/sshd";  // sshd re-executes itself: a full path
const std::filesystem::path kSsh = "/usr/bin/ssh";
const std::filesystem::path kContribSsh = std::filesystem::path(BBS_AD_SOURCE_DIR) / "contrib/ssh";

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// `text` with every `from` replaced by `to`; it must hold `from` at least once.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
  std::size_t at = text.find(from);
  // Text that lacks `from` is an error, so a shipped script whose paths have changed stops the
  // test instead of running with its installed paths.
  if (at == std::string::npos) throw std::runtime_error("no " + std::string(from) + " to replace");
  // The search resumes after the inserted text, so a `to` that contains `from` is not replaced
  // again: "ab-ab" with "ab" made "abab" goes on from offset 4 and finds the second one at 5.
  for (; at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The snippet's ForceCommand line, its words apart: the forced command and its arguments.
std::vector<std::string> snippet_forced_command() {
  std::istringstream snippet(read_file(kContribSsh / "bbs-ad.conf"));
  for (std::string line; std::getline(snippet, line);) {
    std::istringstream words(line);
    std::string keyword;
    // Reading by words skips the leading tab of a Match block's line; a blank line yields no
    // keyword and is passed over.
    if (!(words >> keyword) || keyword != "ForceCommand") continue;
    std::vector<std::string> command;
    // Words are split at white space and quotes have no meaning here: "ForceCommand /x --idle 300"
    // gives "/x", "--idle" and "300".
    for (std::string word; words >> word;) command.push_back(word);
    return command;
  }
  throw std::runtime_error("the snippet has no ForceCommand");
}

// The snippet's Match block for the guest, given to root and forcing `forced_command`.
std::string guest_rules_for_root(const std::string& forced_command) {
  std::istringstream snippet(read_file(kContribSsh / "bbs-ad.conf"));
  std::string rules;
  for (std::string line; std::getline(snippet, line);) {
    std::istringstream words(line);
    std::string keyword;
    words >> keyword;
    // The whole line is compared, so a Match line spelled or spaced differently stays as it is and
    // ends in the exception below.
    if (line == "Match User bbs") line = "Match User root";
    if (keyword == "ForceCommand") line = "\tForceCommand " + forced_command;
    rules += line + "\n";
  }
  if (rules.find("Match User root") == std::string::npos) {
    throw std::runtime_error("the snippet has no Match User bbs block");
  }
  return rules;
}

}  // namespace

std::vector<std::string> snippet_forced_arguments() {
  const std::vector<std::string> command = snippet_forced_command();
  // Drops the command's path and keeps its arguments, since the constructor puts the path of its
  // own written copy in front of them.
  return {command.begin() + 1, command.end()};
}

std::string ssh_unavailable() {
  if (!std::filesystem::exists(kSshd)) return "sshd is not installed (openssh-server)";
  if (!std::filesystem::exists(kSsh)) return "ssh is not installed (openssh-client)";
  if (geteuid() != 0) return "sshd logs a caller in only when it runs as root";
  return "";
}

std::filesystem::path write_forced_command(const TempDir& dir,
                                           const std::filesystem::path& show_directory) {
  std::string forced = read_file(kContribSsh / "bbs-ad-ssh");
  forced = replaced(forced, "/usr/local/share/bbs-ad", show_directory.string());
  forced = replaced(forced, "/usr/local/bin/bbs-ad", BBS_AD_BINARY);
  const std::filesystem::path forced_path = dir.write("bbs-ad-ssh", forced);
  // The user's shell executes this file by its path, so it needs the execute bit; the owner is the
  // root user who logs in.
  std::filesystem::permissions(forced_path, std::filesystem::perms::owner_all);
  return forced_path;
}

SshServer::SshServer(const std::filesystem::path& show_directory,
                     std::vector<std::string> arguments) {
  const std::filesystem::path dir = dir_.path();
  for (const char* key : {"host_key", "caller_key"}) {
    // ssh-keygen writes the private key under this name and the public key beside it with ".pub"
    // added; authorized_keys and known_hosts are made from those.
    const CommandResult made =
        run_command({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", (dir / key).string()});
    if (made.status != 0) throw std::runtime_error("ssh-keygen failed: " + made.errors);
  }
  std::filesystem::copy_file(dir / "caller_key.pub", dir / "authorized_keys");

  const std::filesystem::path forced_path = write_forced_command(dir_, show_directory);

  // The forced command is started by the user's shell; exec keeps its process id to the end.
  pid_file_ = dir / "show.pid";
  // The shell runs this line, for example "echo $$ >DIR/show.pid; exec DIR/bbs-ad-ssh --idle 300".
  // The id is written before the exec replaces the shell. Arguments are joined unquoted, so one
  // holding a space would arrive as two.
  std::string command = "echo $$ >" + pid_file_.string() + "; exec " + forced_path.string();
  for (const std::string& argument : arguments) command += " " + argument;
  write_file(dir / "guest.conf", guest_rules_for_root(command));

  // sshd needs its privilege separation folder, which its own service unit makes at boot.
  mkdir("/run/sshd", 0755);
  // The random port may be taken, so a failed start is repeated with a new one, up to 20 times.
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (start()) return;
  }
  throw std::runtime_error("sshd did not start listening: " + server_.log());
}

bool SshServer::start() {
  std::tie(address_, port_) = random_loopback_address_and_port();
  const std::filesystem::path dir = dir_.path();
  config_ = dir / "sshd_config";
  const std::vector<std::string> settings = {
      "ListenAddress " + address_ + ":" + std::to_string(port_),
      "HostKey " + (dir / "host_key").string(),
      "AuthorizedKeysFile " + (dir / "authorized_keys").string(),
      "PermitRootLogin prohibit-password",
      "UsePAM no",
      "StrictModes no",  // the temporary folder is not root's alone
      "PidFile none",
      "LogLevel VERBOSE",
      "Include " + (dir / "guest.conf").string(),
  };
  std::string config;
  for (const std::string& setting : settings) config += setting + "\n";
  write_file(config_, config);
  std::string host_key = read_file(dir / "host_key.pub");
  // The cut is at the last space, which also drops the newline: "ssh-ed25519 KEY user@host"
  // becomes "ssh-ed25519 KEY".
  host_key = host_key.substr(0, host_key.rfind(' '));  // the key without its comment
  // ssh looks up a host on a port other than 22 as "[address]:port", and strict checking refuses
  // one that is not listed.
  write_file(dir / "known_hosts",
             "[" + address_ + "]:" + std::to_string(port_) + " " + host_key + "\n");

  // -D keeps sshd in the foreground as the process started here, and -e sends its log to standard
  // error. The full stop ending the awaited text keeps port 222 from matching a line about port
  // 2222.
  return server_.start({kSshd.string(), "-D", "-e", "-f", config_.string()}, dir,
                       "Server listening on " + address_ + " port " + std::to_string(port_) + ".");
}

SshServer::~SshServer() {
  // A show still running would outlive the server that started it.
  if (const std::optional<pid_t> show = wait_for_show(std::chrono::milliseconds(0))) {
    if (process_running(*show)) kill(*show, SIGKILL);
  }
}

// Ignores the machine's own ssh configuration and never prompts, so a login that fails ends the
// command instead of hanging the test.
std::vector<std::string> SshServer::caller_command(bool with_terminal) const {
  const std::filesystem::path dir = dir_.path();
  return {kSsh.string(),
          "-F",
          "/dev/null",
          with_terminal ? "-tt" : "-T",
          "-i",
          (dir / "caller_key").string(),
          "-o",
          "IdentitiesOnly=yes",
          "-o",
          "UserKnownHostsFile=" + (dir / "known_hosts").string(),
          "-o",
          "StrictHostKeyChecking=yes",
          "-o",
          "BatchMode=yes",
          "-o",
          "LogLevel=ERROR",
          "-p",
          std::to_string(port_),
          "root@" + address_};
}

std::optional<pid_t> SshServer::wait_for_show(std::chrono::milliseconds timeout) const {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    std::ifstream in(pid_file_);
    pid_t pid = 0;
    // A file not there yet, or still empty, fails the read and is tried again after 10 ms. Zero
    // and negative ids are refused because kill() would take them for process groups. The deadline
    // is checked after the read, so a timeout of 0 still looks once.
    if (in >> pid && pid > 0) return pid;
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace bbs::testing
