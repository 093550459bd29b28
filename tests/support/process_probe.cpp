#include "support/process_probe.h"

#include <fcntl.h>
#include <sys/syscall.h>

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <sstream>
#include <string>
#include <string_view>

namespace bbs::testing {
namespace {

// The whole of /proc/<pid>/<name>, empty when it cannot be read. Read with read(2), whose
// failure is an answer: a process that ends while its file is read makes the read fail with
// ESRCH, which a file stream's buffer would throw from where nothing catches it.
std::string proc_file(pid_t pid, const std::string& name) {
  const std::string path = "/proc/" + std::to_string(pid) + "/" + name;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string text;
  char buffer[4096];
  for (;;) {
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      text.append(buffer, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      if (got < 0) text.clear();
      break;
    }
  }
  close(fd);
  return text;
}

// A whole number in `text` in base `base`, or nothing.
std::optional<unsigned long long> number_in(std::string_view text, int base = 10) {
  unsigned long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  return value;
}

// The fields of /proc/<pid>/stat after the process's name (which is in parentheses and may
// hold blanks), the state first; empty when the process is gone.
std::string stat_after_name(pid_t pid) {
  const std::string stat = proc_file(pid, "stat");
  const std::size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos || name_end + 2 >= stat.size()) return {};
  return stat.substr(name_end + 2);
}

}  // namespace

BlockedCall system_call_blocked_in(pid_t pid) {
  // One line: "running", or the call's number followed by its arguments and registers; -1 for a
  // process blocked outside any call.
  std::istringstream in(proc_file(pid, "syscall"));
  std::string first;
  BlockedCall call;
  if (!(in >> first) || first == "running") return call;
  long number = 0;
  const auto [end, error] = std::from_chars(first.data(), first.data() + first.size(), number);
  if (error != std::errc() || end != first.data() + first.size()) return call;
  call.number = number;
  for (unsigned long long& argument : call.arguments) {
    std::string hex;
    if (!(in >> hex)) break;
    if (hex.starts_with("0x")) hex.erase(0, 2);
    argument = number_in(hex, 16).value_or(0);
  }
  return call;
}

bool is_timed_sleep(const BlockedCall& call) {
#ifdef SYS_nanosleep
  // Some architectures lack the older calls, hence the conditional blocks around them.
  if (call.number == SYS_nanosleep) return true;
#endif
#ifdef SYS_poll
  // The timeout is an int: -1 for none, whatever the upper half of the register holds.
  if (call.number == SYS_poll) return (call.arguments[2] & 0xFFFFFFFFULL) != 0xFFFFFFFFULL;
#endif
#ifdef SYS_ppoll
  // Argument 2 is a pointer to the time limit; null means to wait without one.
  if (call.number == SYS_ppoll) return call.arguments[2] != 0;
#endif
  return call.number == SYS_clock_nanosleep;
}

int descriptors_polled(const BlockedCall& call) {
  bool polls = false;
#ifdef SYS_poll
  polls = call.number == SYS_poll;
#endif
#ifdef SYS_ppoll
  polls = polls || call.number == SYS_ppoll;
#endif
  // Both calls take the number of descriptors as their second argument.
  return polls ? static_cast<int>(call.arguments[1]) : -1;
}

std::optional<std::chrono::milliseconds> cpu_time_of(pid_t pid) {
  // After the name: the state is field 3, utime and stime fields 14 and 15.
  std::istringstream fields(stat_after_name(pid));
  std::string field;
  unsigned long long ticks = 0;
  int number = 3;
  for (; number <= 15 && fields >> field; ++number) {
    if (number < 14) continue;
    const std::optional<unsigned long long> value = number_in(field);
    if (!value) return std::nullopt;
    ticks += *value;
  }
  if (number <= 15) return std::nullopt;
  const long per_second = sysconf(_SC_CLK_TCK);
  return std::chrono::milliseconds(static_cast<long long>(ticks) * 1000 / per_second);
}

long peak_resident_kib(pid_t pid) {
  std::istringstream in(proc_file(pid, "status"));
  std::string name;
  while (in >> name) {
    if (name == "VmHWM:") {
      long kib = -1;
      in >> kib;
      return kib;
    }
    std::string rest;
    std::getline(in, rest);
  }
  return -1;
}

long long bytes_read_by(pid_t pid) {
  std::istringstream in(proc_file(pid, "io"));
  std::string name;
  long long value = 0;
  while (in >> name >> value) {
    if (name == "rchar:") return value;
  }
  return -1;
}

char process_state(pid_t pid) {
  const std::string fields = stat_after_name(pid);
  return fields.empty() ? '?' : fields[0];
}

bool process_running(pid_t pid) {
  // 'Z' a zombie, 'X' a process being reaped: both have ended.
  const char state = process_state(pid);
  return state != '?' && state != 'Z' && state != 'X';
}

std::vector<pid_t> children_of(pid_t pid) {
  const std::string id = std::to_string(pid);
  std::istringstream in(proc_file(pid, "task/" + id + "/children"));
  std::vector<pid_t> children;
  for (pid_t child = 0; in >> child;) children.push_back(child);
  return children;
}

bool signal_pending(pid_t pid, int signal_number) {
  // "SigPnd:" for the thread, "ShdPnd:" for the process, each a mask in hex, bit n - 1 for
  // signal n.
  std::istringstream in(proc_file(pid, "status"));
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with("SigPnd:") && !line.starts_with("ShdPnd:")) continue;
    std::string_view digits = std::string_view(line).substr(line.find(':') + 1);
    while (!digits.empty() && (digits.front() == ' ' || digits.front() == '\t')) {
      digits.remove_prefix(1);
    }
    const unsigned long long mask = number_in(digits, 16).value_or(0);
    if (((mask >> (signal_number - 1)) & 1ULL) != 0) return true;
  }
  return false;
}

}  // namespace bbs::testing
