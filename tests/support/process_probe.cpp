#include "support/process_probe.h"

#include <sys/syscall.h>

#include <fstream>
#include <string>

namespace bbs::testing {

long system_call_blocked_in(pid_t pid) {
  // One line: "running", or the call's number followed by its arguments and registers; -1 for a
  // process blocked outside any call.
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  std::string first;
  if (!(in >> first) || first == "running") return -1;
  try {
    return std::stol(first);
  } catch (const std::exception&) {
    return -1;
  }
}

bool is_timed_sleep(long system_call) {
#ifdef SYS_nanosleep
  if (system_call == SYS_nanosleep) return true;
#endif
  return system_call == SYS_clock_nanosleep;
}

}  // namespace bbs::testing
