/*
 * Reads the text files under /proc/<pid> afresh on each call and keeps nothing between calls, so
 * an answer is a snapshot the process may already have left behind. A file that cannot be opened
 * yields the function's fallback value instead of an error. The blocked call is read once, then
 * classified by two functions that look only at its number and arguments.
 */
#include "support/process_probe.h"

#include <sys/syscall.h>

#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

namespace bbs::testing {

BlockedCall system_call_blocked_in(pid_t pid) {
  // One line: "running", or the call's number followed by its arguments and registers; -1 for a
  // process blocked outside any call.
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string first;
  BlockedCall call;
  // The default number of -1 is returned both for a running process and for a file that gave
  // nothing.
  if (!(in >> first) || first == "running") return call;
  try {
    call.number = std::stol(first);
    // The number is decimal but the arguments are hex with a 0x prefix, which base 16 accepts. Six
    // are taken; the registers after them stay unread.
    for (unsigned long long& argument : call.arguments) {
      std::string hex;
      if (!(in >> hex)) break;
      argument = std::stoull(hex, nullptr, 16);
    }
  } catch (const std::exception&) {
    call.number = -1;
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
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return std::nullopt;
  // After the name in parentheses: the state is field 3, utime and stime fields 14 and 15.
  const std::size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  // The name may itself hold blanks and parentheses, so fields are counted from the last ')'.
  // Skipping it and the blank after it makes the state the first word read.
  std::istringstream fields(stat.substr(name_end + 2));
  std::string field;
  unsigned long long ticks = 0;
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number >= 14) ticks += std::stoull(field);
  }
  const long per_second = sysconf(_SC_CLK_TCK);
  // Multiplying before dividing keeps the fraction of a second: 150 ticks at 100 per second give
  // 1500 ms.
  return std::chrono::milliseconds(static_cast<long long>(ticks) * 1000 / per_second);
}

long peak_resident_kib(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string name;
  while (in >> name) {
    if (name == "VmHWM:") {
      long kib = -1;
      in >> kib;
      return kib;
    }
    std::string rest;
    // Other entries have varying numbers of words, so the rest of the line is dropped to put the
    // next read on a name.
    std::getline(in, rest);
  }
  return -1;
}

long long bytes_read_by(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/io");
  std::string name;
  long long value = 0;
  // Each line is one name and one number, so reading in pairs stays in step.
  while (in >> name >> value) {
    if (name == "rchar:") return value;
  }
  return -1;
}

char process_state(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t name_end = stat.rfind(')');
  // The state letter stands two places after the last ')'; text too short to hold it gives '?'.
  if (name_end == std::string::npos || name_end + 2 >= stat.size()) return '?';
  return stat[name_end + 2];
}

std::vector<pid_t> children_of(pid_t pid) {
  const std::string id = std::to_string(pid);
  std::ifstream in("/proc/" + id + "/task/" + id + "/children");
  std::vector<pid_t> children;
  for (pid_t child = 0; in >> child;) children.push_back(child);
  return children;
}

bool signal_pending(pid_t pid, int signal_number) {
  // "SigPnd:" for the thread, "ShdPnd:" for the process, each a mask in hex, bit n - 1 for
  // signal n.
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with("SigPnd:") && !line.starts_with("ShdPnd:")) continue;
    const unsigned long long mask = std::stoull(line.substr(line.find(':') + 1), nullptr, 16);
    // Signal 10 is bit 9, mask 0x200. A signal pending in either set is enough, so the search goes
    // on past a set without it.
    if (((mask >> (signal_number - 1)) & 1ULL) != 0) return true;
  }
  return false;
}

}  // namespace bbs::testing
