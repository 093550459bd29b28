// The program's signal handlers, installed for one test and the previous ones put back after it.
#pragma once

#include <csignal>
#include <vector>

#include "host/signals.h"

namespace bbs::testing {

// Saves the process's present action for each signal in its list, then installs the program's
// handlers; the destructor writes the saved actions back. Saving has to come first, or the
// program's own handlers would be what is put back.
class InstalledSignalHandlers {
 public:
  InstalledSignalHandlers() {
    for (const int signal_number : termination_signals()) signals_.push_back(signal_number);
    signals_.insert(signals_.end(), {SIGWINCH, SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT, SIGPIPE});
    saved_.resize(signals_.size());
    for (std::size_t i = 0; i < signals_.size(); ++i) sigaction(signals_[i], nullptr, &saved_[i]);
    install_signal_handlers();
  }
  ~InstalledSignalHandlers() {
    for (std::size_t i = 0; i < signals_.size(); ++i) sigaction(signals_[i], &saved_[i], nullptr);
  }
  InstalledSignalHandlers(const InstalledSignalHandlers&) = delete;
  InstalledSignalHandlers& operator=(const InstalledSignalHandlers&) = delete;

 private:
  // signals_[i] and saved_[i] belong together, so the two keep the same length and order.
  std::vector<int> signals_;
  std::vector<struct sigaction> saved_;
};

}  // namespace bbs::testing
