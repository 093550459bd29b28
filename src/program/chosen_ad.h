// The ad a run plays: the built-in one, or the one `--ad` names, read before anything is sent.
#pragma once

#include <optional>
#include <string_view>

#include "ad/advertisement.h"
#include "program/command_line.h"

namespace bbs {

// Where the lines about an ad that cannot load go: standard error for a show played here, the
// system log for a served one (over telnet standard error may be the caller's connection), both
// for a door, whose other refusals go to standard error; for a caller on the terminal standard
// error is (--served), the system log, and the caller told only that the show cannot start.
enum class AdNotes { standard_error, system_log, both, caller };

// What a caller on standard error is told when no ad loads.
inline constexpr std::string_view kShowRefusedForCaller =
    "this show cannot start; the reason is in the system log";

struct ChosenAd {
  std::optional<Advertisement> ad;  // empty: the built-in ad
  bool refused = false;             // no ad of --ad loads: its error is written, status 2
};

// Reads the ad `--ad` names (none: the built-in ad), each skipped ad's error and, when none
// loads, the last error written as `notes` says.
ChosenAd choose_ad_to_play(const CommandLine& command_line, AdNotes notes);

}  // namespace bbs
