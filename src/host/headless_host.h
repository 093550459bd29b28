// A host without a terminal, for tests and fuzz checks: what it is shown is rendered into a
// string, as an 80 x 25 terminal of its profile (any family) would be sent it, and its keys come
// from a queue.
#pragma once

#include <deque>
#include <string>

#include "host/host.h"
#include "render/screen_output.h"

namespace bbs {

struct HeadlessHost final : Host {
  std::deque<Keystroke> keys;  // the keys to be read, in order; once empty, input has ended
  bool has_viewer = false;     // what interactive() answers
  TerminalProfile profile;     // the terminal it renders for
  TerminalShown shown;         // what the rendered output shows
  std::string output;          // every update, bell and give-back, in order
  std::string notes;           // every note, each ended by a newline
  bool given_back = false;
  WaitClock clock = monotonic_wait_clock();  // its sleeps end at their deadline or for a signal

  SendResult show(const ScreenRequest& request) override;
  SendResult bell() override;
  SendResult finish_showing() override;
  Nanoseconds now() const override;
  bool sleep_until(Nanoseconds deadline) override;
  // A key from the queue, or `end_of_input` when it is empty; never waits.
  KeyRead read_key(int timeout_ms, Keystroke& key) override;
  bool key_waiting() override;
  void discard_pending_keys() override;
  bool interactive() const override;
  // Nothing ever happens to it.
  HostEvent handle_events(int cursor_row, int cursor_column) override;
  void give_back(int cursor_row, int cursor_column) override;
  void tell_operator(std::string_view line) override;
};

}  // namespace bbs
