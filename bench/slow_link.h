// The slow-link table: the show over telnet on loopback to callers that answer no option, played
// side by side (the rows are paced by time, not by the processor): a fast caller, --baud 33600,
// 9600 and 2400 to a caller that reads everything at once, and without --baud a caller that
// reads at 2400 bps through a 4 KiB receive buffer in 536-byte segments. Each row against the
// fast caller's, with the targets a paced call must meet.
#pragma once

#include <filesystem>

#include "show_script.h"

namespace bbs::bench {

// Plays the rows and prints the table and the targets. False if a call did not play to its end.
bool run_slow_link(const std::filesystem::path& program, const std::filesystem::path& art,
                   const ShowScript& script);

}  // namespace bbs::bench
