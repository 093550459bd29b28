// What the measuring wrapper (measured_run.cpp) reports of the one process it ran: its own peak
// resident memory, read from /proc/PID/status as it exits, its CPU time and wake-ups, how it
// ended, when it was started and, for a call, the caller's port. One line of text a process.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bbs::bench {

struct CallReport {
  long peak_rss_kib = -1;  // VmHWM at the exit; -1 where the process could not be watched
  double user_s = 0;
  double system_s = 0;
  long voluntary_switches = 0;
  int status = -1;        // the exit code, or 128 + the signal that ended it
  long long exec_ns = 0;  // CLOCK_MONOTONIC just before the exec
  int peer_port = 0;      // the caller's TCP port where standard input is a socket, else 0
};

// The VmHWM line of a /proc/PID/status text, in KiB.
std::optional<long> vm_hwm_kib(std::string_view status_text);

std::string format_report(const CallReport& report);
std::optional<CallReport> parse_report(std::string_view line);

// Every report in `dir` (one file a process).
std::vector<CallReport> read_reports(const std::filesystem::path& dir);

}  // namespace bbs::bench
