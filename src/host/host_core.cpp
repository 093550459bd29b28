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
  core.keys.decoder = key_decoder_for(profile);
  core.taken_over = true;
  core.queue(take_over_sequence(profile.family));
}

SendResult send_queued(HostCore& core) {
  return send_pending(core.output, core.clock, [&] { return core.wait(std::nullopt, false); });
}

SendResult show_update(HostCore& core, const ScreenRequest& request) {
  core.update.clear();
  render_update(core.shown, request, core.profile, core.update);
  core.queue(core.update);
  return send_queued(core);
}

SendResult send_bytes(HostCore& core, std::string_view bytes) {
  core.queue(bytes);
  return send_queued(core);
}

bool begin_give_back(HostCore& core) {
  if (!core.taken_over || core.given_back) return false;
  core.given_back = true;
  return true;
}

bool send_give_back(HostCore& core, int cursor_row, int cursor_column) {
  core.queue(give_back_sequence(core.profile.family, cursor_row, cursor_column,
                                core.shown.bright_background_mode));
  return drain_within(core.output, core.clock, kGiveBackBound);
}

std::string call_ending(const HostCore& core, std::optional<CallerGone> gone) {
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
