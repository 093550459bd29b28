/*
 * Carries a host from take-over through its updates to the give-back and the log line. An update
 * is rendered against what the viewer will show once the pending bytes are out, then queued and
 * written as far as possible without waiting. While one is still pending, newer pages replace each
 * other in a single held slot and their changes add up, so a slow viewer skips pages instead of
 * falling behind. The host must set `wait` and `queue` before the steps that call them, as an
 * empty std::function throws.
 */
#include "host/host_core.h"

#include <chrono>

#include "host/signals.h"

namespace bbs {

std::string_view caller_gone_text(CallerGone why) {
  switch (why) {
    case CallerGone::no_connection:
      return "no connection";
    case CallerGone::hung_up:
      return "hung up";
    case CallerGone::reset:
      return "reset";
    case CallerGone::read_error:
      return "read error";
    case CallerGone::write_error:
      return "write error";
    case CallerGone::stalled:
      return "stalled";
  }
  return "gone";
}

void start_host(HostCore& core, int output_fd) {
  core.output.port = open_output_port(output_fd);
  core.output.bytes.reserve(kUpdateRoom);
  core.update.reserve(kUpdateRoom);
  core.started = core.clock.now();
  install_signal_handlers();
}

void finish_take_over(HostCore& core, const TerminalProfile& profile) {
  core.profile = profile;
  // The decoder is set from the same profile as the output, so keys are read as the terminal being
  // drawn for sends them.
  core.keys.decoder = key_decoder_for(profile);
  core.taken_over = true;
  core.queue(take_over_sequence(profile.family));
}

SendResult send_queued(HostCore& core) {
  return send_pending(core.output, core.clock, [&] { return core.wait(std::nullopt, false); });
}

namespace {

// What is pending written as far as the output takes it now, waiting for nothing.
SendResult write_now(HostCore& core) {
  // With `wait_first` set nothing is written here; the bytes stay pending for the host's wait.
  if (!core.output.port.wait_first) write_pending(core.output, core.clock.now());
  return core.output.gone ? SendResult::gone : SendResult::done;
}

// `request` held as the latest page, its changes added to those held before.
void hold(HeldUpdate& held, const ScreenRequest& request) {
  // Changes held earlier are kept: the viewer has seen none of the skipped pages, so the next
  // update must cover them all. A request without a change list marks the whole page.
  held.held = true;
  held.page = *request.page;
  if (request.changes == nullptr) {
    mark_all_changed(held.changes);
  } else {
    const PageChanges& changes = *request.changes;
    // Rows count from 1 and the array from 0, so row 1 is rows[0].
    for (int row = changes.first_row; row <= changes.last_row; ++row) {
      const ChangedSpan& span = changes.rows[static_cast<std::size_t>(row - 1)];
      if (!span.empty()) mark_changed(held.changes, row, span.first, span.last);
    }
  }
  if (request.palette != nullptr) held.palette = *request.palette;
  // The copy still points at the caller's page and changes, which may be altered or gone before
  // the update goes out, so its pointers are moved to the copies held here.
  held.request = request;
  held.request.page = &held.page;
  held.request.changes = &held.changes;
  held.request.palette = request.palette != nullptr ? &held.palette : nullptr;
}

void render_and_queue(HostCore& core, const ScreenRequest& request) {
  core.update.clear();
  render_update(core.shown, request, core.profile, core.update);
  core.queue(core.update);
  // Read after queueing, because the host's link may carry the bytes in another form and length.
  // If an update ends at 500 and a bell follows, 500 bytes written complete the update though the
  // bell still waits.
  core.update_end = core.output.queued;
}

// Some of the last update's bytes are still to be written, or the far end has not yet taken
// what was written before them.
bool update_pending(HostCore& core) {
  if (output_waiting(core.output) && core.output.written < core.update_end) return true;
  return far_end_backed_up(core.output, core.clock.now());
}

}  // namespace

SendResult show_update(HostCore& core, const ScreenRequest& request) {
  if (core.output.gone) return SendResult::gone;
  // A page already held must be merged with even when the output has just drained, or its changes
  // would be lost. The merged page may then go out at once.
  if (update_pending(core) || core.held.held) {
    hold(core.held, request);
    release_held_update(core);
    return write_now(core);
  }
  render_and_queue(core, request);
  return write_now(core);
}

void release_held_update(HostCore& core) {
  if (core.held.held && !update_pending(core)) {
    core.held.held = false;
    if (!core.output.gone) {
      render_and_queue(core, core.held.request);
      write_now(core);
    }
    // Cleared only after rendering, since the held request points at these changes.
    core.held.changes = PageChanges{};
  }
}

SendResult finish_updates(HostCore& core) {
  for (;;) {
    // Checked on each round, so other interruptions just go round again while a termination signal
    // ends the wait.
    if (pending_termination_signal() != 0) return SendResult::interrupted;
    release_held_update(core);
    const SendResult sent = send_queued(core);
    if (sent == SendResult::gone || core.output.gone) return SendResult::gone;
    if (!core.held.held && !output_waiting(core.output)) return SendResult::done;
    // Held for the far end's backlog, with nothing of ours pending: the wait reads it.
    if (!output_waiting(core.output)) core.wait(std::nullopt, false);
  }
}

SendResult send_bytes(HostCore& core, std::string_view bytes) {
  core.queue(bytes);
  return write_now(core);
}

bool begin_give_back(HostCore& core) {
  if (!core.taken_over || core.given_back) return false;
  // Marked before any byte is sent, so a repeated call cannot start a second give-back.
  core.given_back = true;
  return true;
}

bool send_give_back(HostCore& core, int cursor_row, int cursor_column, bool updates_first) {
  if (updates_first) finish_updates(core);
  // Whatever is still held is dropped, so no later wait can draw a page over the terminal once it
  // is given back.
  core.held = HeldUpdate{};
  core.queue(give_back_sequence(core.profile.family, cursor_row, cursor_column,
                                core.shown.bright_background_mode));
  return drain_within(core.output, core.clock, kGiveBackBound);
}

std::string call_ending(const HostCore& core, std::optional<CallerGone> gone) {
  // The order decides when several causes hold: an expired idle limit of 300 gives "idle for 300
  // s" even if the caller is also gone or a signal is pending.
  if (core.idle.expired) return "idle for " + std::to_string(core.idle.seconds) + " s";
  if (gone) return "caller gone (" + std::string(caller_gone_text(*gone)) + ")";
  if (const int signal_number = pending_termination_signal(); signal_number != 0) {
    return "ended by signal " + std::to_string(signal_number);
  }
  return "show ended";
}

void log_call_end(const HostCore& core, CallRecord& record, std::optional<CallerGone> gone) {
  record.rows = core.shown.rows;
  record.columns = core.shown.columns;
  record.ending = call_ending(core, gone);
  record.length =
      std::chrono::duration_cast<std::chrono::milliseconds>(core.clock.now() - core.started);
  log_call(record);
}

}  // namespace bbs
