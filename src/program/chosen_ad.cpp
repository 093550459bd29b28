/*
 * Loads the ad named on the command line, if there is one, and turns a failure into a refusal
 * whose error has already been written.
 */
#include "program/chosen_ad.h"

#include <unistd.h>

#include "ad/ad_choice.h"
#include "host/call_log.h"
#include "host/error_line.h"

namespace bbs {

ChosenAd choose_ad_to_play(const CommandLine& command_line, AdNotes notes) {
  ChosenAd chosen;
  if (!command_line.ad_path) return chosen;
  // `both` passes the two tests, so its lines go to standard error and to the log.
  const auto note = [notes](const std::string& line) {
    if (notes != AdNotes::system_log) write_error_line(STDERR_FILENO, line);
    if (notes != AdNotes::standard_error) log_note(line);
  };
  AdChoice choice = choose_ad(*command_line.ad_path,
                              [&note](const std::string& error) { note(error + " (skipped)"); });
  if (!choice.ad) {
    note(choice.error);
    chosen.refused = true;
    return chosen;
  }
  chosen.ad = std::move(choice.ad);
  return chosen;
}

}  // namespace bbs
