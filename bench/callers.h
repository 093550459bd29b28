// The load table: many callers at once on loopback, each a telnet client that plays the show to
// the credits with an Enter typed ahead, against the program served by systemd-socket-activate
// (one process per call), every call's resource use reported by a small wrapper around it.
#pragma once

#include <filesystem>
#include <string>

#include "show_script.h"

namespace bbs::bench {

struct CallersOptions {
  int callers = 100;
  std::filesystem::path art;
  std::filesystem::path bench_binary;  // this program, which wraps each call to report on it
  std::filesystem::path program;       // bbs-ad
};

// Plays the show to `options.callers` callers at once and prints the table. False if any call
// did not complete.
bool run_callers(const CallersOptions& options, const ShowScript& script);

// The wrapper's part, in the process the socket manager starts for a call: runs `argv` (the
// program and its arguments) on the same standard input and output, waits for it, and writes
// its peak RSS, CPU time and status to a file of its own in `report_dir`. Returns its status.
int report_call(const std::filesystem::path& report_dir, char** argv);

}  // namespace bbs::bench
