#include "telnet/telnet_host.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <span>

#include "host/signals.h"

namespace bbs {
namespace {

// The connection's send buffer asked for: small, so that a caller who stops reading stalls the
// writes within a few frames and is seen as gone, and a hundred calls hold little of the
// kernel's memory (Linux doubles what is asked, for its own bookkeeping: 8 KiB). The whole show
// is about 26 KB; a frame is some 50 bytes.
constexpr int kSendBufferBytes = 4096;

// How the call ended, by the error a write to it failed with.
CallerGone write_failure(int error) {
  if (error == EPIPE) return CallerGone::hung_up;  // the caller closed the connection
  if (error == ECONNRESET) return CallerGone::reset;
  return CallerGone::write_error;
}

void caller_gone(TelnetHost& host, CallerGone why) {
  if (!host.gone) host.gone = why;
  lose_output(host.output);
  host.protocol.to_send.clear();
}

// The output has gone by a failed write or the stall limit: so has the caller.
void note_output_lost(TelnetHost& host) {
  if (!host.output.gone || host.gone) return;
  caller_gone(host,
              host.output.stalled ? CallerGone::stalled : write_failure(host.output.write_error));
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
  queue_output(host.output, host.protocol.to_send, host.clock.now());
  host.protocol.to_send.clear();
}

// Reads what the caller has sent: answers are queued for it, keystroke bytes go to the key
// buffer with the moment they came. Past the buffer keystroke bytes are dropped, so that the
// connection is always read (a window size or a hang-up behind them is seen).
void take_in(TelnetHost& host) {
  std::uint8_t buffer[4096];
  const ssize_t n = recv(host.input_fd, buffer, sizeof buffer, MSG_DONTWAIT);
  if (n < 0) {
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      caller_gone(host, errno == ECONNRESET ? CallerGone::reset : CallerGone::read_error);
    }
    return;
  }
  if (n == 0) {
    caller_gone(host, CallerGone::hung_up);
    return;
  }
  telnet_receive(host.protocol, std::span(buffer, static_cast<std::size_t>(n)));
  if (!host.negotiates) host.protocol.to_send.clear();  // the BBS answers, never the show
  queue_for_caller(host);
  const std::string& keys = host.protocol.keys;
  take_bytes(host.keys, {reinterpret_cast<const std::uint8_t*>(keys.data()), keys.size()},
             host.clock.now());
  host.protocol.keys.clear();
}

// The one wait as the telnet host makes it: until `deadline`, the connection watched for what
// the caller sends and, while bytes are pending, for room (which also bounds the wait by the
// stall limit). While more is pending than kPendingOutputBound the caller's bytes are left
// unread, so a caller who asks for answers and reads none blocks in its own sends; its hang-up
// or reset is still seen. What the wait finds is dealt with here; the caller sees what came.
Woken wait(TelnetHost& host, std::optional<Nanoseconds> deadline) {
  const bool reads = !host.gone && !output_backed_up(host.output);
  const int watched = host.gone ? -1 : host.input_fd;
  const Woken woken = wait_with_output(host.output, host.clock,
                                       WaitFor{.input_fd = reads ? watched : -1,
                                               .hang_up_fd = reads ? -1 : watched,
                                               .deadline = deadline});
  if (woken.input) take_in(host);
  if (woken.hung_up && !host.gone) caller_gone(host, hang_up_of(host.input_fd));
  note_output_lost(host);
  return woken;
}

// Sends the pending bytes, waiting for room while the connection takes no more.
Sent send_pending(TelnetHost& host) {
  return send_pending(host.output, host.clock, [&] { return wait(host, std::nullopt); });
}

Sent send_show_bytes(TelnetHost& host, std::string_view bytes) {
  if (host.gone) return Sent::gone;
  telnet_send_show(host.protocol, bytes);
  queue_for_caller(host);
  const Sent sent = send_pending(host);
  note_output_lost(host);
  return host.gone ? Sent::gone : sent;
}

std::string how_it_ended(const TelnetHost& host) {
  if (host.idle.expired) return "idle for " + std::to_string(host.idle.seconds) + " s";
  if (host.gone) return "caller gone (" + std::string(caller_gone_text(*host.gone)) + ")";
  if (const int signal_number = pending_termination_signal(); signal_number != 0) {
    return "ended by signal " + std::to_string(signal_number);
  }
  return "show ended";
}

// What every take-over of a call does first: the connection, the limits, the signals, the peer.
void start_call(TelnetHost& host, int input_fd, int output_fd, int idle_seconds) {
  host.input_fd = input_fd;
  host.output.port = open_output_port(output_fd);
  host.output.bytes.reserve(kUpdateRoom);
  host.update.reserve(kUpdateRoom);
  host.output.stall_limit = kStalledCallerLimit;
  if (host.gone) lose_output(host.output);
  host.idle.seconds = idle_seconds;
  host.started = host.clock.now();
  install_signal_handlers();
  ignore_stop_signals();  // no terminal to give back: a stop would only freeze the call
  host.record.peer = peer_of(input_fd);
}

}  // namespace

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

void telnet_take_over(TelnetHost& host, int input_fd, int output_fd, int idle_seconds,
                      std::optional<CharacterSet> charset) {
  start_call(host, input_fd, output_fd, idle_seconds);
  setsockopt(output_fd, SOL_SOCKET, SO_SNDBUF, &kSendBufferBytes, sizeof kSendBufferBytes);
  // Keys typed before the terminal is known are read as a BBS terminal's, the board default.
  host.keys.decoder = key_decoder_for(profile_for_terminal_type("", charset));

  telnet_open(host.protocol);
  queue_for_caller(host);
  write_pending(host.output, host.clock.now());
  note_output_lost(host);
  const Nanoseconds deadline = host.started + kNegotiationWait;
  while (!telnet_negotiation_settled(host.protocol) && !host.gone) {
    const Woken woken = wait(host, deadline);
    if (woken.deadline || (woken.signal && pending_termination_signal() != 0)) break;
  }
  host.shown.rows = host.protocol.rows;
  host.shown.columns = host.protocol.columns;
  host.protocol.size_changed = false;
  host.record.terminal_type = host.protocol.terminal_type;
  // --terminal stands in for the type the caller reported (the call log keeps the caller's).
  host.profile = profile_for_terminal_type(
      host.forced_terminal_type.value_or(host.record.terminal_type), charset);
  host.keys.decoder = key_decoder_for(host.profile);
  host.taken_over = true;
  telnet_send_show(host.protocol, take_over_sequence(host.profile.family));
  queue_for_caller(host);
}

void telnet_take_over_negotiated(TelnetHost& host, int fd, int idle_seconds,
                                 const TerminalProfile& profile) {
  host.negotiates = false;
  start_call(host, fd, fd, idle_seconds);
  host.profile = profile;
  host.keys.decoder = key_decoder_for(profile);
  host.taken_over = true;
  telnet_send_show(host.protocol, take_over_sequence(host.profile.family));
  queue_for_caller(host);
}

Sent TelnetHost::show(const ScreenRequest& request) {
  if (gone) return Sent::gone;
  update.clear();
  render_update(shown, request, profile, update);
  return send_show_bytes(*this, update);
}

Sent TelnetHost::bell() {
  return send_show_bytes(*this, "\a");
}

Nanoseconds TelnetHost::now() const {
  return clock.now();
}

bool TelnetHost::sleep_until(Nanoseconds deadline) {
  for (;;) {
    if (gone || protocol.size_changed) return false;
    const Woken woken = wait(*this, deadline);
    if (woken.signal) return false;
    if (woken.deadline && clock.now() >= deadline) return !gone && !protocol.size_changed;
  }
}

KeyRead TelnetHost::read_key(int timeout_ms, Keystroke& key) {
  // A caller gone or a new window size is for service() to act on (it ends the call, or redraws
  // and the key wait comes again).
  return wait_for_key(keys, idle, clock, timeout_ms, key, [&](std::optional<Nanoseconds> deadline) {
    if (gone || protocol.size_changed) return true;
    return wait(*this, deadline).signal || gone || protocol.size_changed;
  });
}

bool TelnetHost::key_waiting() {
  if (keys.queue.empty() && !gone) wait(*this, clock.now());
  return bbs::key_waiting(keys, clock.now());
}

void TelnetHost::discard_pending_keys() {
  if (!gone) wait(*this, clock.now());
  discard_keys(keys);
}

bool TelnetHost::interactive() const {
  return true;
}

HostEvent TelnetHost::service(int cursor_row, int cursor_column) {
  if (const int signal_number = pending_termination_signal(); signal_number != 0) {
    return HostEvent{HostEvent::Kind::terminate, signal_number};
  }
  if (idle.expired) give_back(cursor_row, cursor_column);
  if (gone || idle.expired) return HostEvent{HostEvent::Kind::gone};
  // Window sizes come by telnet; a SIGWINCH is not the caller's.
  take_resize_request();
  if (!protocol.size_changed) return HostEvent{};
  protocol.size_changed = false;
  shown.rows = protocol.rows;
  shown.columns = protocol.columns;
  shown.valid = false;
  return HostEvent{HostEvent::Kind::redraw};
}

void TelnetHost::give_back(int cursor_row, int cursor_column) {
  if (!taken_over || given_back) return;
  given_back = true;
  if (!gone) {
    telnet_send_show(protocol, give_back_sequence(profile.family, cursor_row, cursor_column,
                                                  shown.bright_background_mode));
    queue_for_caller(*this);
    drain_within(output, clock, kGiveBackBound);
    note_output_lost(*this);
  }
  record.rows = shown.rows;
  record.columns = shown.columns;
  record.ending = how_it_ended(*this);
  record.length = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - started);
  log_call(record);
}

void TelnetHost::note(std::string_view line) {
  log_note(line);
}

}  // namespace bbs
