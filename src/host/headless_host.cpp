/*
 * Stands in for a terminal by keeping everything in memory: updates, the bell and the give-back go
 * to one string, and keys come from a queue. Showing never blocks or fails, so each send reports
 * done; only the sleep really waits, on the replaceable clock.
 */
#include "host/headless_host.h"

namespace bbs {

SendResult HeadlessHost::show(const ScreenRequest& request) {
  render_update(shown, request, profile, output);
  return SendResult::done;
}

SendResult HeadlessHost::bell() {
  output += '\a';
  return SendResult::done;
}

SendResult HeadlessHost::finish_showing() {
  return SendResult::done;
}

Nanoseconds HeadlessHost::now() const {
  return clock.now();
}

bool HeadlessHost::sleep_until(Nanoseconds deadline) {
  // No descriptors are watched, so only the deadline or a signal can end the wait; a signal gives
  // false even if the deadline has come too.
  return !wait_for_events(clock, WaitFor{.deadline = deadline}).signal;
}

KeyRead HeadlessHost::read_key(int, Keystroke& key) {
  if (keys.empty()) return KeyRead::end_of_input;
  key = keys.front();
  keys.pop_front();
  return KeyRead::key;
}

bool HeadlessHost::key_waiting() {
  return !keys.empty();
}

void HeadlessHost::discard_pending_keys() {
  keys.clear();
}

bool HeadlessHost::interactive() const {
  return has_viewer;
}

HostEvent HeadlessHost::handle_events(int, int) {
  return HostEvent{};
}

void HeadlessHost::give_back(int cursor_row, int cursor_column) {
  // A second call adds nothing, so the output holds one give-back at most.
  if (given_back) return;
  given_back = true;
  output +=
      give_back_sequence(profile.family, cursor_row, cursor_column, shown.bright_background_mode);
}

void HeadlessHost::tell_operator(std::string_view line) {
  notes += line;
  notes += '\n';
}

}  // namespace bbs
