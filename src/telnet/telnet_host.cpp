#include "telnet/telnet_host.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <span>

#include "host/event_wait.h"
#include "host/pending_output.h"
#include "host/signals.h"
#include "keys/key_buffer.h"
#include "keys/key_decoder.h"
#include "keys/key_wait.h"

namespace bbs {
namespace {

// The connection's send buffer asked for: room for the largest first page (12.4 KB in true
// colour), so that a fast caller far away takes it in one flight. Frames never queue in it: an
// update waits while more than kFarEndBacklogBytes of the last are untaken. Linux doubles what
// is asked, for its own bookkeeping.
constexpr int kSendBufferBytes = 16 * 1024;

// How the call ended, by the error a write to it failed with.
CallerGone write_failure(int error) {
  if (error == EPIPE) return CallerGone::hung_up;  // the caller closed the connection
  if (error == ECONNRESET) return CallerGone::reset;
  return CallerGone::write_error;
}

// The caller is gone, for `why` unless an earlier reason was found: nothing more is sent.
void end_call(TelnetHost& host, CallerGone why) {
  if (!host.gone) host.gone = why;
  lose_output(host.core.output);
  host.protocol.to_send.clear();
}

// The output has gone by a failed write or the stall limit: so has the caller.
void note_output_lost(TelnetHost& host) {
  const PendingOutput& output = host.core.output;
  if (!output.gone || host.gone) return;
  end_call(host, output.stalled ? CallerGone::stalled : write_failure(output.write_error));
}

// A hang-up seen while the input is not read: a reset, or the caller's end closed.
CallerGone hang_up_of(int fd) {
  int error = 0;
  socklen_t size = sizeof error;
  getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
  return error == ECONNRESET ? CallerGone::reset : CallerGone::hung_up;
}

// Moves what the protocol has for the caller (escaped show bytes, answers) behind what is
// pending.
void queue_for_caller(TelnetHost& host) {
  queue_output(host.core.output, host.protocol.to_send, host.core.clock.now());
  host.protocol.to_send.clear();
}

// Reads what the caller has sent: answers are queued for it, keystroke bytes go to the key
// buffer with the moment they came. Past the buffer keystroke bytes are dropped, so that the
// connection is always read (a window size or a hang-up behind them is seen).
void read_from_caller(TelnetHost& host) {
  std::uint8_t buffer[4096];
  const ssize_t n = recv(host.input_fd, buffer, sizeof buffer, MSG_DONTWAIT);
  if (n < 0) {
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      end_call(host, errno == ECONNRESET ? CallerGone::reset : CallerGone::read_error);
    }
    return;
  }
  if (n == 0) {
    end_call(host, CallerGone::hung_up);
    return;
  }
  TelnetProtocol& protocol = host.protocol;
  // Only the take-over waits for answers; once it is over, one that never came is waited for no
  // more.
  const bool awaited_answers =
      host.negotiates && !host.core.taken_over && !telnet_negotiation_settled(protocol);
  const bool size_was_changed = protocol.size_changed;
  telnet_receive(protocol, std::span(buffer, static_cast<std::size_t>(n)));
  if (!host.negotiates) protocol.to_send.clear();  // the BBS answers, never the show
  // Keys, a new size, answers to send or the answers the take-over waits for: else commands
  // that need nothing, and the connection rests.
  const bool heeded = !protocol.keys.empty() || (protocol.size_changed && !size_was_changed) ||
                      !protocol.to_send.empty() || awaited_answers;
  const Nanoseconds now = host.core.clock.now();
  host.input_rests_until = heeded ? std::nullopt : std::optional(now + kCommandsOnlyRest);
  queue_for_caller(host);
  take_bytes(host.core.keys,
             {reinterpret_cast<const std::uint8_t*>(protocol.keys.data()), protocol.keys.size()},
             now);
  protocol.keys.clear();
}

// The one wait as the telnet host makes it: until `deadline`, the connection watched for what
// the caller sends and, while bytes are pending, for room (which also bounds the wait by the
// stall limit). While more is pending than kPendingOutputBound the caller's bytes are left
// unread, so a caller who asks for answers and reads none blocks in its own sends; its hang-up
// or reset is still seen. What the wait finds is dealt with here; the caller sees what came.
WokenBy wait_on_connection(TelnetHost& host, std::optional<Nanoseconds> deadline) {
  PendingOutput& output = host.core.output;
  const WaitClock& clock = host.core.clock;
  std::optional<Nanoseconds>& rest = host.input_rests_until;
  if (rest && clock.now() >= *rest) rest.reset();
  const bool reads = !host.gone && !output_backed_up(output) && !rest;
  const int watched = host.gone ? -1 : host.input_fd;
  std::optional<Nanoseconds> until = deadline;
  if (rest && !host.gone) until = until ? std::min(*until, *rest) : *rest;
  WokenBy woken = wait_with_output(
      output, clock,
      WaitFor{
          .input_fd = reads ? watched : -1, .hang_up_fd = reads ? -1 : watched, .deadline = until});
  // The end of a rest is not the caller's deadline.
  woken.deadline = woken.deadline && deadline && clock.now() >= *deadline;
  if (woken.input) read_from_caller(host);
  if (woken.hung_up && !host.gone) end_call(host, hang_up_of(host.input_fd));
  note_output_lost(host);
  release_held_update(host.core);
  return woken;
}

// A send's result as the show sees it: a caller found gone meanwhile ends the call.
SendResult sent_to_caller(TelnetHost& host, SendResult sent) {
  note_output_lost(host);
  return host.gone ? SendResult::gone : sent;
}

// What every take-over of a call does first: the connection, the limits, the signals, the peer.
struct CallStart {
  int input_fd;
  int output_fd;
  int idle_seconds;
};

void start_call(TelnetHost& host, const CallStart& call) {
  HostCore& core = host.core;
  host.input_fd = call.input_fd;
  start_host(core, call.output_fd);
  core.output.stall_limit = kStalledCallerLimit;
  if (host.gone) lose_output(core.output);
  core.idle.seconds = call.idle_seconds;
  ignore_stop_signals();  // no terminal to give back: a stop would only freeze the call
  host.record.peer = peer_of(call.input_fd);
}

}  // namespace

TelnetHost::TelnetHost() {
  core.wait = [this](std::optional<Nanoseconds> deadline, bool) {
    return wait_on_connection(*this, deadline);
  };
  core.queue = [this](std::string_view bytes) {
    telnet_send_show(protocol, bytes);
    queue_for_caller(*this);
  };
}

void telnet_take_over(TelnetHost& host, int input_fd, int output_fd, int idle_seconds) {
  start_call(host, {.input_fd = input_fd, .output_fd = output_fd, .idle_seconds = idle_seconds});
  HostCore& core = host.core;
  setsockopt(output_fd, SOL_SOCKET, SO_SNDBUF, &kSendBufferBytes, sizeof kSendBufferBytes);
  // Keys typed before the terminal is known are read as a BBS terminal's, the board default.
  core.keys.decoder = key_decoder_for(profile_for_terminal_type("", core.forced_charset));

  telnet_open(host.protocol);
  queue_for_caller(host);
  write_pending(core.output, core.clock.now());
  note_output_lost(host);
  const Nanoseconds deadline = core.started + kNegotiationWait;
  while (!telnet_negotiation_settled(host.protocol) && !host.gone) {
    const WokenBy woken = wait_on_connection(host, deadline);
    if (woken.deadline || (woken.signal && pending_termination_signal() != 0)) break;
  }
  core.shown.rows = host.protocol.rows;
  core.shown.columns = host.protocol.columns;
  host.protocol.size_changed = false;
  host.record.terminal_type = host.protocol.terminal_type;
  // --terminal stands in for the type the caller reported (the call log keeps the caller's).
  finish_take_over(
      core, profile_for_terminal_type(core.forced_terminal_type.value_or(host.record.terminal_type),
                                      core.forced_charset));
}

void telnet_take_over_negotiated(TelnetHost& host, int fd, int idle_seconds,
                                 const TerminalProfile& profile) {
  host.negotiates = false;
  start_call(host, {.input_fd = fd, .output_fd = fd, .idle_seconds = idle_seconds});
  finish_take_over(host.core, profile);
}

SendResult TelnetHost::show(const ScreenRequest& request) {
  if (gone) return SendResult::gone;
  return sent_to_caller(*this, show_update(core, request));
}

SendResult TelnetHost::bell() {
  if (gone) return SendResult::gone;
  return sent_to_caller(*this, send_bytes(core, "\a"));
}

SendResult TelnetHost::finish_showing() {
  if (gone) return SendResult::gone;
  return sent_to_caller(*this, finish_updates(core));
}

Nanoseconds TelnetHost::now() const {
  return core.clock.now();
}

bool TelnetHost::sleep_until(Nanoseconds deadline) {
  for (;;) {
    if (gone || protocol.size_changed) return false;
    const WokenBy woken = wait_on_connection(*this, deadline);
    if (woken.signal) return false;
    if (woken.deadline && core.clock.now() >= deadline) return !gone && !protocol.size_changed;
  }
}

KeyRead TelnetHost::read_key(int timeout_ms, Keystroke& key) {
  // A caller gone or a new window size is for handle_events() to act on (it ends the call, or
  // redraws and the key wait comes again).
  return wait_for_key(
      core.keys, core.idle, core.clock, timeout_ms, key, [&](std::optional<Nanoseconds> deadline) {
        if (gone || protocol.size_changed) return true;
        return wait_on_connection(*this, deadline).signal || gone || protocol.size_changed;
      });
}

bool TelnetHost::key_waiting() {
  if (core.keys.queue.empty() && !gone) wait_on_connection(*this, core.clock.now());
  return bbs::key_waiting(core.keys, core.clock.now());
}

void TelnetHost::discard_pending_keys() {
  if (!gone) wait_on_connection(*this, core.clock.now());
  discard_keys(core.keys);
}

bool TelnetHost::interactive() const {
  return true;
}

HostEvent TelnetHost::handle_events(int, int) {
  if (const int signal_number = pending_termination_signal(); signal_number != 0) {
    return HostEvent{HostEvent::Kind::terminate, signal_number};
  }
  if (gone || core.idle.expired) return HostEvent{HostEvent::Kind::gone};
  // Window sizes come by telnet; a SIGWINCH is not the caller's.
  take_resize_request();
  if (!protocol.size_changed) return HostEvent{};
  protocol.size_changed = false;
  core.shown.rows = protocol.rows;
  core.shown.columns = protocol.columns;
  core.shown.valid = false;
  return HostEvent{HostEvent::Kind::redraw};
}

void TelnetHost::give_back(int cursor_row, int cursor_column) {
  if (!begin_give_back(core)) return;
  if (!gone) {
    send_give_back(core, cursor_row, cursor_column);
    note_output_lost(*this);
  }
  log_call_end(core, record, gone);
}

void TelnetHost::tell_operator(std::string_view line) {
  log_note(line);
}

}  // namespace bbs
