// The ad a run plays: the built-in one, or the one `--ad` names, read before anything is sent.
#pragma once

#include <optional>

#include "ad/advertisement.h"
#include "program/command_line.h"

namespace bbs {

// Where the lines about an ad that cannot load go: standard error for a show played here, the
// system log for a served one (over telnet standard error may be the caller's connection), both
// for a door, whose other refusals go to standard error.
enum class AdNotes { standard_error, system_log, both };

struct ChosenAd {
  std::optional<Advertisement> ad;  // empty: the built-in ad
  bool refused = false;             // no ad of --ad loads: its error is written, status 2
};

// Reads the ad `--ad` names (none: the built-in ad), each skipped ad's error and, when none
// loads, the last error written as `notes` says.
ChosenAd choose_ad_to_play(const CommandLine& command_line, AdNotes notes);

}  // namespace bbs
