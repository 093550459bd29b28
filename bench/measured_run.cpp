// measured-run REPORT_DIR PROGRAM ARGS...: runs PROGRAM on the same standard input, output and
// error, waits for it, and writes what it used to a file of its own in REPORT_DIR
// (call_report.h), then ends with its status.
//
// The peak resident memory is the program's own: its VmHWM, read from /proc/PID/status while it
// is held at its exit (ptrace's exit event, the only stop it is traced for). The rusage of a
// forked child would count what the parent held at the fork as well. The wrapper is small and
// linked statically, so that a thousand of them started at once cost little beside the calls.
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>

#include "call_report.h"

namespace {

using bbs::bench::CallReport;

double seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

long long monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

int peer_port() {
  sockaddr_storage peer{};
  socklen_t size = sizeof peer;
  if (getpeername(STDIN_FILENO, reinterpret_cast<sockaddr*>(&peer), &size) != 0) return 0;
  if (peer.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&peer)->sin_port);
  if (peer.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&peer)->sin6_port);
  return 0;
}

long read_peak(pid_t child) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(child));
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[4096];
  const ssize_t n = read(fd, text, sizeof text - 1);
  close(fd);
  if (n <= 0) return -1;
  return bbs::bench::vm_hwm_kib(std::string_view(text, static_cast<std::size_t>(n))).value_or(-1);
}

// Writes the report whole under another name first, so that a reader never sees half of it.
void write_report(const char* dir, pid_t child, const CallReport& report) {
  char name[4096];
  char part[4096 + 8];
  std::snprintf(name, sizeof name, "%s/%d", dir, static_cast<int>(child));
  std::snprintf(part, sizeof part, "%s.part", name);
  const int fd = open(part, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const std::string line = bbs::bench::format_report(report);
  const bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  close(fd);
  if (written) std::rename(part, name);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s REPORT_DIR PROGRAM ARGS...\n", argv[0]);
    return 2;
  }
  CallReport report;
  report.peer_port = peer_port();
  int start_pipe[2];
  if (pipe2(start_pipe, O_CLOEXEC) != 0) return 126;
  const pid_t child = fork();
  if (child < 0) return 126;
  if (child == 0) {
    // Held until the wrapper is tracing it, then tells the wrapper when it execs.
    close(start_pipe[0]);
    raise(SIGSTOP);
    const long long at = monotonic_ns();
    if (write(start_pipe[1], &at, sizeof at) != sizeof at) _exit(126);
    execv(argv[2], argv + 2);
    _exit(127);
  }
  close(start_pipe[1]);
  // The program alone holds the call's connection (or the terminal) from here on.
  close(STDIN_FILENO);
  close(STDOUT_FILENO);
  close(STDERR_FILENO);
  int status = 0;
  while (waitpid(child, &status, WUNTRACED) < 0 && errno == EINTR) {
  }
  const bool traced = WIFSTOPPED(status) && ptrace(PTRACE_SEIZE, child, nullptr,
                                                   PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL) == 0;
  kill(child, SIGCONT);
  rusage usage{};
  for (;;) {
    const pid_t got = wait4(child, &status, traced ? __WALL : 0, &usage);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 || WIFEXITED(status) || WIFSIGNALED(status)) break;
    if (!WIFSTOPPED(status)) continue;
    int deliver = 0;
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      report.peak_rss_kib = read_peak(child);
    } else if (status >> 16 == 0) {
      deliver = WSTOPSIG(status);  // a signal on its way to the program: let it through
    }
    ptrace(PTRACE_CONT, child, nullptr, deliver);
  }
  // The time of the exec waits in the pipe: read only now, since the program stops for the
  // wrapper on its way there.
  if (read(start_pipe[0], &report.exec_ns, sizeof report.exec_ns) != sizeof report.exec_ns) {
    report.exec_ns = 0;
  }
  report.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  report.user_s = seconds(usage.ru_utime);
  report.system_s = seconds(usage.ru_stime);
  report.voluntary_switches = usage.ru_nvcsw;
  write_report(argv[1], child, report);
  return report.status;
}
