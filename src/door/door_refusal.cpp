#include "door/door_refusal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "host/call_log.h"
#include "host/error_line.h"

namespace bbs {
namespace {

bool is_connection(const struct stat& status, int fd) {
  return S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) || isatty(fd) == 1;
}

// The same file: a terminal by its device (a pty's slave opened by another path is the same
// terminal), anything else by its inode.
bool same_file(const struct stat& a, const struct stat& b) {
  if (S_ISCHR(a.st_mode) && S_ISCHR(b.st_mode)) return a.st_rdev == b.st_rdev;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

bool error_output_reaches_caller(std::span<const int> caller_fds) {
  struct stat error {};
  if (fstat(STDERR_FILENO, &error) != 0) return false;
  for (const int fd : caller_fds) {
    struct stat caller {};
    if (fd >= 0 && fstat(fd, &caller) == 0 && is_connection(caller, fd) &&
        same_file(error, caller)) {
      return true;
    }
  }
  return false;
}

void say_door_refused(std::string_view line, std::span<const int> caller_fds) {
  // A reader gone from standard error costs the line, not the status the door ends with.
  signal(SIGPIPE, SIG_IGN);
  if (!error_output_reaches_caller(caller_fds)) {
    write_error_line(STDERR_FILENO, line);
    return;
  }
  log_note(line);
  write_all(STDERR_FILENO, kDoorRefusedForCaller);
}

}  // namespace bbs
