// The telnet host: a caller's telnet connection, handed to the program as standard input and
// output by the socket manager (inetd, systemd's Accept=yes), shows the page and gives the keys.
// It stands beside the host terminal behind the same host calls; the show does not know which.
// Every wait is the one wait (host/event_wait.h) on the connection: while the show sleeps,
// waits for a key or for the caller to take what it is sent, whatever the caller sends is taken
// in, so a new window size and a closed connection are seen at once. Commands are not keys:
// after a read of nothing but commands that need nothing the connection rests a while, so a
// flood of them is taken in with the host asleep, and the idle limit runs on through it.
#pragma once

#include <optional>
#include <string_view>

#include "host/call_log.h"
#include "host/host.h"
#include "host/host_core.h"
#include "render/terminal_profile.h"
#include "telnet/telnet_protocol.h"

namespace bbs {

// How long the answers to the offers made at connect may take, in all, before the first page.
inline constexpr Nanoseconds kNegotiationWait{1'000'000'000};
// How long the connection may take nothing of what it is sent before the caller counts as
// gone: a caller who never reads fills the connection's buffers, and then nothing more goes.
inline constexpr Nanoseconds kStalledCallerLimit{10'000'000'000};
// How long the connection is left unread after a read that brought nothing the call acts on
// (commands that need nothing, such as NOP): a caller flooding it with them is taken in a buffer
// at a time with the host asleep in between, and the idle limit runs on through them.
inline constexpr Nanoseconds kCommandsOnlyRest{100'000'000};
// The key waits' idle limit in telnet mode unless --idle says otherwise.
inline constexpr int kDefaultIdleSeconds = 300;

struct TelnetHost final : Host {
  TelnetHost();

  // The clock, the output (the connection, escaped bytes written without blocking; gone by
  // kStalledCallerLimit), the profile (chosen from the caller's terminal type), what is shown,
  // the keystroke bytes the caller sent and the idle limit.
  HostCore core;
  int input_fd = 0;
  TelnetProtocol protocol;
  // Once the caller is gone, why: nothing more is written or read.
  std::optional<CallerGone> gone;
  // After a read of nothing but commands that need nothing, the connection is left unread (its
  // hang-up still watched) until then.
  std::optional<Nanoseconds> input_rests_until;
  // False for a call the BBS has negotiated already (a door's inherited socket): nothing is
  // offered or answered, only the show's bytes go out.
  bool negotiates = true;
  CallRecord record;

  SendResult show(const ScreenRequest& request) override;
  SendResult bell() override;
  SendResult finish_showing() override;
  Nanoseconds now() const override;
  // Ends early for a signal, a caller gone, or a new window size, each for handle_events() to act
  // on.
  bool sleep_until(Nanoseconds deadline) override;
  // A wait with no limit ends, as gone, once the caller has been idle for `idle_seconds`.
  KeyRead read_key(int timeout_ms, Keystroke& key) override;
  bool key_waiting() override;
  // Also what the connection holds of keys not yet taken.
  void discard_pending_keys() override;
  // A caller sees the page and answers with keys.
  bool interactive() const override;
  // A new window size is a redraw at it; a termination signal asks to terminate; a caller gone,
  // or idle too long at a key wait (the terminal given back first), ends the call as gone.
  HostEvent handle_events(int cursor_row, int cursor_column) override;
  // What is still pending, then the give-back bytes (default colours, the cursor shown at the
  // given place, the private modes reset), within kGiveBackBound; nothing once the caller is
  // gone. Leaves the call's line in the system log.
  void give_back(int cursor_row, int cursor_column) override;
  // To the system log, never to the caller.
  void tell_operator(std::string_view line) override;
};

// Takes the call over: the signal handlers (the stop signals ignored), the offers, the wait of at
// most kNegotiationWait for the answers (keys typed meanwhile are kept), then the size from them
// and the terminal's profile from its type (or the core's forced type), with the core's forced
// character set, when set, for its character set.
void telnet_take_over(TelnetHost& host, int input_fd, int output_fd, int idle_seconds);

// Takes over a call whose telnet the BBS that hands it over has negotiated (a door's inherited
// socket, on `fd`): the signal handlers, nothing offered or waited for, the size 80 x 25 until a
// window size comes, `profile` from the BBS's word. The socket's options stay as the BBS set
// them, and it is never closed or shut down: the BBS goes on with the call.
void telnet_take_over_negotiated(TelnetHost& host, int fd, int idle_seconds,
                                 const TerminalProfile& profile);

}  // namespace bbs
