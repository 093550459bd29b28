/*
 * Collects a child's syslog lines on a datagram socket bound in a temporary folder. The
 * constructor, run in the parent, binds the socket and, when /dev has no log to mount over, lists
 * what a copy of /dev must hold. put_in_child() then mounts the socket, directly or through that
 * copy, from the prepared strings. Back in the parent, messages() and wait_for_message() drain the
 * socket into messages_, which keeps what earlier calls read.
 */
#include "support/system_log.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <stdexcept>

namespace bbs::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Whether this process may make a mount namespace: tried in a child, which ends at once.
bool mount_namespace_possible() {
  const pid_t child = fork();
  if (child < 0) return false;
  // unshare() changes the process that calls it, so a trial in the test itself would move the test
  // into a new namespace. _exit() skips the exit handlers and buffered output inherited from the
  // parent.
  if (child == 0) _exit(unshare(CLONE_NEWNS) == 0 ? 0 : 1);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// An empty file to mount over.
bool make_mount_point(const std::string& path) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
}

}  // namespace

SystemLog::SystemLog() {
  socket_path_ = (folder_.path() / "log").string();
  staging_ = (folder_.path() / "dev").string();
  staging_log_ = staging_ + "/log";
  // Non-blocking, so read_messages() can drain the queue and stop when it is empty.
  fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // A path as long as sun_path is refused to leave room for the closing zero, which the zeroed
  // address supplies because copy() writes none.
  if (fd_ < 0 || socket_path_.size() >= sizeof address.sun_path) {
    throw std::runtime_error("cannot make the log's socket");
  }
  socket_path_.copy(address.sun_path, socket_path_.size());
  if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("cannot bind the log's socket");
  }
  struct stat status {};
  // lstat() sees a symbolic link itself, and a link counts as no log: a mount on it would land on
  // its target.
  dev_log_exists_ =
      lstat("/dev/log", &status) == 0 && !S_ISDIR(status.st_mode) && !S_ISLNK(status.st_mode);
  if (!dev_log_exists_) {
    // /dev has no log to mount over: the child gets a copy of /dev with one, each entry of the
    // real one bound into it.
    mkdir(staging_.c_str(), 0755);
    DIR* dev = opendir("/dev");
    if (dev == nullptr) throw std::runtime_error("cannot list /dev");
    while (const dirent* entry = readdir(dev)) {
      const std::string name = entry->d_name;
      if (name == "." || name == ".." || name == "log") continue;
      DeviceEntry device{"/dev/" + name, staging_ + "/" + name, "", false};
      struct stat entry_status {};
      // An entry that has gone since it was listed is left out.
      if (lstat(device.real.c_str(), &entry_status) != 0) continue;
      if (S_ISLNK(entry_status.st_mode)) {
        char target[PATH_MAX];
        const ssize_t n = readlink(device.real.c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        // readlink() adds no closing zero, so the length it returned bounds the text.
        device.link.assign(target, static_cast<std::size_t>(n));
      }
      device.directory = S_ISDIR(entry_status.st_mode);
      devices_.push_back(std::move(device));
    }
    closedir(dev);
  }
  available_ = mount_namespace_possible();
}

SystemLog::~SystemLog() {
  if (fd_ >= 0) close(fd_);
}

bool SystemLog::put_in_child() const {
  // The order matters: first a namespace of its own, then private propagation, then the mounts.
  if (unshare(CLONE_NEWNS) != 0) return false;
  // Nothing mounted from here on reaches the rest of the machine.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  if (dev_log_exists_) {
    return mount(socket_path_.c_str(), "/dev/log", nullptr, MS_BIND, nullptr) == 0;
  }
  // The copy is built on a tmpfs seen in this namespace alone, so the parent's staging folder
  // stays empty.
  if (mount("tmpfs", staging_.c_str(), "tmpfs", 0, "mode=0755") != 0) return false;
  for (const DeviceEntry& device : devices_) {
    if (!device.link.empty()) {
      if (symlink(device.link.c_str(), device.copy.c_str()) != 0) return false;
      continue;
    }
    // A bind mount needs a target of the same kind: /dev/pts gets a directory, /dev/null an empty
    // file.
    const bool made =
        device.directory ? mkdir(device.copy.c_str(), 0755) == 0 : make_mount_point(device.copy);
    if (!made ||
        mount(device.real.c_str(), device.copy.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0) {
      return false;
    }
  }
  if (!make_mount_point(staging_log_) ||
      mount(socket_path_.c_str(), staging_log_.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    return false;
  }
  // MS_REC carries the mounts made inside the staging folder along; without it the new /dev would
  // show bare mount points.
  return mount(staging_.c_str(), "/dev", nullptr, MS_BIND | MS_REC, nullptr) == 0;
}

void SystemLog::read_messages() {
  char buffer[8192];
  for (;;) {
    const ssize_t n = recv(fd_, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    // An empty queue ends the pass here with EAGAIN.
    if (n <= 0) return;
    std::string message(buffer, static_cast<std::size_t>(n));
    // "<28>Jan  4 21:00:00 bbs-ad[123]: text": the text after the ident's "]: ".
    const std::size_t head = message.find("]: ");
    // The first "]: " ends the head, so a later one in the text stays: "bbs-ad[123]: a]: b"
    // becomes "a]: b". A message without one is kept whole.
    if (head != std::string::npos) message.erase(0, head + 3);
    messages_.push_back(std::move(message));
  }
}

const std::vector<std::string>& SystemLog::messages() {
  read_messages();
  // The reference is to the live list, which later reads extend, so iterators into it may not
  // outlast the next call.
  return messages_;
}

bool SystemLog::wait_for_message(std::string_view text, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    read_messages();
    if (std::any_of(messages_.begin(), messages_.end(), [&](const std::string& message) {
          return message.find(text) != std::string::npos;
        })) {
      return true;
    }
    if (Clock::now() >= deadline) return false;
    pollfd ready{fd_, POLLIN, 0};
    // Waits at most 50 ms at a time so the deadline is checked regularly; the result is not
    // needed, as the loop reads again anyway.
    poll(&ready, 1, 50);
  }
}

}  // namespace bbs::testing
