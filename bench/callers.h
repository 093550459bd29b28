// The load table: many callers at once on loopback, each a telnet client that plays the show to
// the credits with an Enter typed ahead, against the program served by systemd-socket-activate
// (one process per call), every call's resource use reported by the measuring wrapper around it
// (measured_run.cpp). Beside the ordinary callers a row may have flooding ones, which send
// option requests that need an answer in a loop and read nothing or a trickle.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "show_script.h"

namespace bbs::bench {

// One column of the load table.
struct LoadRow {
  std::string name;
  int callers = 0;    // ordinary callers, all connecting at once
  int flooders = 0;   // flooding callers, connected half a second before them
  int call_cpus = 0;  // processors for the socket manager and the calls; 0: all the harness leaves
};

struct CallersOptions {
  std::vector<LoadRow> rows;
  int start_samples = 10;  // single calls, one after another, that time one start
  double flood_seconds = 20;
  int harness_cpus = 0;  // processors kept for the callers' harness; 0: a third
  std::filesystem::path art;
  std::filesystem::path measured_run;  // the wrapper each call runs under
  std::filesystem::path program;       // bbs-ad
};

// Times one start, plays each row and prints the load table. False if any ordinary call of any
// row did not complete.
bool run_callers(const CallersOptions& options, const ShowScript& script);

}  // namespace bbs::bench
