#include "support/process_probe.h"

#include <sys/syscall.h>

#include <fstream>
#include <iterator>
#include <string>

namespace bbs::testing {

BlockedCall system_call_blocked_in(pid_t pid) {
  // One line: "running", or the call's number followed by its arguments and registers; -1 for a
  // process blocked outside any call.
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string first;
  BlockedCall call;
  if (!(in >> first) || first == "running") return call;
  try {
    call.number = std::stol(first);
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
  if (call.number == SYS_nanosleep) return true;
#endif
#ifdef SYS_poll
  // The timeout is an int: -1 for none, whatever the upper half of the register holds.
  if (call.number == SYS_poll) return (call.arguments[2] & 0xFFFFFFFFULL) != 0xFFFFFFFFULL;
#endif
#ifdef SYS_ppoll
  if (call.number == SYS_ppoll) return call.arguments[2] != 0;
#endif
  return call.number == SYS_clock_nanosleep;
}

long long bytes_read_by(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/io");
  std::string name;
  long long value = 0;
  while (in >> name >> value) {
    if (name == "rchar:") return value;
  }
  return -1;
}

char process_state(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  const std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t name_end = stat.rfind(')');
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
    if (((mask >> (signal_number - 1)) & 1ULL) != 0) return true;
  }
  return false;
}

}  // namespace bbs::testing
