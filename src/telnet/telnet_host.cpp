#include "telnet/telnet_host.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <span>

#include "terminal/signals.h"

namespace bbs {
namespace {

// The connection's send buffer: small, so that a caller who stops reading stalls the writes
// within a few frames and is seen as gone, and a hundred calls hold little of the kernel's
// memory. The whole show is about 23 KB; a frame is some 50 bytes.
constexpr int kSendBufferBytes = 4096;

// How the call ended, by the error a write to it failed with.
const char* write_failure(int error) {
  if (error == EPIPE) return "hung up";  // the caller closed the connection
  if (error == ECONNRESET) return "reset";
  return "write error";
}

void caller_gone(TelnetHost& host, const char* why) {
  if (host.gone == nullptr) host.gone = why;
  host.pending.clear();
  host.pending_sent = 0;
  host.protocol.to_send.clear();
}

// Moves what the protocol has for the caller (escaped show bytes, answers) behind what is
// pending. A connection that was taken everything so far starts its stall limit now.
void queue_for_caller(TelnetHost& host) {
  if (host.protocol.to_send.empty() || host.gone != nullptr) return;
  if (host.pending.empty()) host.last_progress = host.clock.now();
  host.pending += host.protocol.to_send;
  host.protocol.to_send.clear();
}

// Writes what the connection takes of the pending bytes now.
void write_pending(TelnetHost& host) {
  if (host.gone != nullptr || host.pending.empty()) return;
  const long n = write_some(host.output, std::string_view(host.pending).substr(host.pending_sent));
  if (n < 0) {
    caller_gone(host, write_failure(errno));
    return;
  }
  if (n > 0) host.last_progress = host.clock.now();
  host.pending_sent += static_cast<std::size_t>(n);
  if (host.pending_sent == host.pending.size()) {
    host.pending.clear();
    host.pending_sent = 0;
  }
}

// Reads what the caller has sent: answers are queued for it, keystroke bytes go to the keyboard
// with the moment they came. Past the keyboard's buffer keystroke bytes are dropped, so that
// the connection is always read (a window size or a hang-up behind them is seen).
void take_in(TelnetHost& host) {
  std::uint8_t buffer[4096];
  const ssize_t n = recv(host.input_fd, buffer, sizeof buffer, MSG_DONTWAIT);
  if (n < 0) {
    if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) {
      caller_gone(host, errno == ECONNRESET ? "reset" : "read error");
    }
    return;
  }
  if (n == 0) {
    caller_gone(host, "hung up");
    return;
  }
  telnet_receive(host.protocol, std::span(buffer, static_cast<std::size_t>(n)));
  queue_for_caller(host);
  const std::string& keys = host.protocol.keys;
  const std::size_t room =
      kTypedBytesCapacity - std::min(kTypedBytesCapacity, host.keyboard.typed.size());
  take_bytes(host.keyboard,
             {reinterpret_cast<const std::uint8_t*>(keys.data()), std::min(room, keys.size())},
             host.clock.now());
  host.protocol.keys.clear();
}

// The one wait as the telnet host makes it: until `deadline`, the connection watched for what
// the caller sends (all the time) and for room while bytes are pending, which also bounds the
// wait by the stall limit. What it finds is dealt with here; the caller sees what came.
Woken wait(TelnetHost& host, std::optional<Nanoseconds> deadline) {
  const bool output_waits = !host.pending.empty() && host.gone == nullptr;
  if (output_waits) {
    const Nanoseconds stall = host.last_progress + kStalledCallerLimit;
    deadline = deadline ? std::min(*deadline, stall) : stall;
  }
  const Woken woken =
      wait_for_events(host.clock, WaitFor{.input_fd = host.gone == nullptr ? host.input_fd : -1,
                                          .output_fd = output_waits ? host.output.fd : -1,
                                          .deadline = deadline});
  if (woken.input) take_in(host);
  if (woken.output) write_pending(host);
  if (output_waits && !host.pending.empty() &&
      host.clock.now() >= host.last_progress + kStalledCallerLimit) {
    caller_gone(host, "stalled");
  }
  return woken;
}

// Sends the pending bytes, waiting for room while the connection takes no more.
Sent send_pending(TelnetHost& host) {
  write_pending(host);
  while (!host.pending.empty() && host.gone == nullptr) {
    if (wait(host, std::nullopt).signal) return Sent::interrupted;
  }
  return host.gone != nullptr ? Sent::gone : Sent::done;
}

Sent send_show_bytes(TelnetHost& host, std::string_view bytes) {
  if (host.gone != nullptr) return Sent::gone;
  telnet_send_show(host.protocol, bytes);
  queue_for_caller(host);
  return send_pending(host);
}

std::string how_it_ended(const TelnetHost& host) {
  if (host.idle_expired) return "idle for " + std::to_string(host.idle_seconds) + " s";
  if (host.gone != nullptr) return std::string("caller gone (") + host.gone + ")";
  if (const int signal_number = pending_termination_signal(); signal_number != 0) {
    return "ended by signal " + std::to_string(signal_number);
  }
  return "show ended";
}

}  // namespace

void telnet_take_over(TelnetHost& host, int input_fd, int output_fd, int idle_seconds,
                      std::optional<CharacterSet> charset) {
  host.input_fd = input_fd;
  host.output = open_output_port(output_fd);
  host.idle_seconds = idle_seconds;
  host.started = host.clock.now();
  install_signal_handlers();
  ignore_stop_signals();  // no terminal to give back: a stop would only freeze the call
  setsockopt(output_fd, SOL_SOCKET, SO_SNDBUF, &kSendBufferBytes, sizeof kSendBufferBytes);
  host.record.peer = peer_of(input_fd);
  // The keyboard is fed by the protocol, never read by itself.
  host.keyboard.fd = -1;
  host.keyboard.is_terminal = true;
  host.keyboard.reads_ahead = true;
  // Keys typed before the terminal is known are read as a BBS terminal's, the board default.
  host.keyboard.decoder = key_decoder_for(profile_for_terminal_type("", charset));

  telnet_open(host.protocol);
  queue_for_caller(host);
  write_pending(host);
  const Nanoseconds deadline = host.started + kNegotiationWait;
  while (!telnet_negotiation_settled(host.protocol) && host.gone == nullptr) {
    const Woken woken = wait(host, deadline);
    if (woken.deadline || (woken.signal && pending_termination_signal() != 0)) break;
  }
  host.shown.rows = host.protocol.rows;
  host.shown.columns = host.protocol.columns;
  host.protocol.size_changed = false;
  host.record.terminal_type = host.protocol.terminal_type;
  host.profile = profile_for_terminal_type(host.record.terminal_type, charset);
  host.keyboard.decoder = key_decoder_for(host.profile);
  host.taken_over = true;
  telnet_send_show(host.protocol, take_over_sequence(host.profile.family));
  queue_for_caller(host);
}

Sent TelnetHost::show(const ScreenRequest& request) {
  if (gone != nullptr) return Sent::gone;
  std::string bytes;
  render_update(shown, request, profile, bytes);
  return send_show_bytes(*this, bytes);
}

Sent TelnetHost::bell() {
  return send_show_bytes(*this, "\a");
}

Nanoseconds TelnetHost::now() const {
  return clock.now();
}

bool TelnetHost::sleep_until(Nanoseconds deadline) {
  for (;;) {
    if (gone != nullptr || protocol.size_changed) return false;
    const Woken woken = wait(*this, deadline);
    if (woken.signal) return false;
    if (woken.deadline && clock.now() >= deadline) return gone == nullptr && !protocol.size_changed;
  }
}

KeyRead TelnetHost::read_key(int timeout_ms, Keystroke& key) {
  std::optional<Nanoseconds> limit;
  if (timeout_ms >= 0) {
    limit = clock.now() + std::chrono::milliseconds(timeout_ms);
  } else if (idle_seconds > 0) {
    if (!waiting_since) waiting_since = clock.now();
    limit = *waiting_since + std::chrono::seconds(idle_seconds);
  }
  for (;;) {
    if (bbs::key_waiting(keyboard, clock.now())) {
      key = *take_key(keyboard);
      if (timeout_ms < 0) waiting_since.reset();
      return KeyRead::key;
    }
    if (gone != nullptr) return KeyRead::interrupted;  // service() ends the call
    // The held start of a key (a lone Esc, say) is waited on only until its rest is overdue.
    std::optional<Nanoseconds> deadline = rest_of_key_due(keyboard);
    if (limit) deadline = deadline ? std::min(*deadline, *limit) : *limit;
    if (wait(*this, deadline).signal) return KeyRead::interrupted;
    if (protocol.size_changed) return KeyRead::interrupted;  // redrawn by service(), then again
    if (limit && clock.now() >= *limit && !bbs::key_waiting(keyboard, clock.now())) {
      if (timeout_ms < 0) idle_expired = true;
      return KeyRead::interrupted;
    }
  }
}

bool TelnetHost::key_waiting() {
  if (keyboard.queue.empty() && gone == nullptr) wait(*this, clock.now());
  return bbs::key_waiting(keyboard, clock.now());
}

void TelnetHost::discard_pending_keys() {
  if (gone == nullptr) wait(*this, clock.now());
  bbs::discard_pending_keys(keyboard);
}

bool TelnetHost::interactive() const {
  return true;
}

HostEvent TelnetHost::service(int cursor_row, int cursor_column) {
  if (const int signal_number = pending_termination_signal(); signal_number != 0) {
    return HostEvent{HostEvent::Kind::terminate, signal_number};
  }
  if (idle_expired) give_back(cursor_row, cursor_column);
  if (gone != nullptr || idle_expired) return HostEvent{HostEvent::Kind::gone};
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
  if (gone == nullptr) {
    telnet_send_show(protocol, give_back_sequence(profile.family, cursor_row, cursor_column));
    queue_for_caller(*this);
    const Nanoseconds bound = clock.now() + kCallerGiveBackBound;
    write_pending(*this);
    while (!pending.empty() && gone == nullptr) {
      const Woken woken =
          wait_for_events(clock, WaitFor{.output_fd = output.fd, .deadline = bound});
      if (woken.deadline) break;
      if (woken.output) write_pending(*this);
    }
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
