// The core every real host is built on (the terminal the program runs in, a caller's telnet
// connection): what both hold, and the steps both take, once. A host adds only what is its own:
// the terminal its modes and signals, the connection its protocol. Its own parts reach the
// shared steps through two calls it sets when it is made: its wait, and how its bytes are queued
// for the viewer.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "host/call_log.h"
#include "host/event_wait.h"
#include "host/host.h"
#include "host/pending_output.h"
#include "keys/key_buffer.h"
#include "keys/key_wait.h"
#include "render/screen_output.h"
#include "render/terminal_profile.h"

namespace bbs {

// Why a caller counts as gone.
enum class CallerGone {
  no_connection,  // the program was started with the connection closed
  hung_up,        // the caller closed the connection
  reset,          // the connection was reset
  read_error,
  write_error,
  stalled,  // the connection took nothing of what it was sent for its stall limit
};

// "hung up", "stalled" and the like, as the call's log line says it.
std::string_view caller_gone_text(CallerGone why);

// The latest page the console asked for while the viewer had not yet taken the last update: no
// update is queued behind another. Once the output has taken what is pending, one update brings
// the viewer from what it then shows to this page.
struct HeldUpdate {
  bool held = false;
  VideoBuffer page{};
  PageChanges changes{};  // every change since the last update queued
  ScreenRequest request;  // its page, changes and palette point into this struct
  std::array<Rgb, 16> palette{};
};

struct HostCore {
  WaitClock clock = monotonic_wait_clock();
  // The viewer's output, written without blocking; gone once a write fails (or, where the host
  // sets a stall limit, once it has taken nothing for that long).
  PendingOutput output;
  TerminalProfile profile;  // the viewer's terminal: family, character set and colours
  // Set before the take-over (--terminal, --charset): the profile is chosen as if the terminal
  // reported this type, with this character set.
  std::optional<std::string> forced_terminal_type;
  std::optional<CharacterSet> forced_charset;
  TerminalShown shown;  // what the viewer's terminal shows once the pending bytes are out
  std::string update;   // the bytes of the update being sent, its room kept between updates
  HeldUpdate held;      // the page asked for while the last update was pending
  std::uint64_t update_end = 0;  // where the last update ends in the output (PendingOutput::queued)
  KeyBuffer keys;                // what the viewer has typed, decoded when the prompt asks
  IdleLimit idle;                // a key wait with no limit ends after it
  Nanoseconds started{0};        // when the take-over began
  bool taken_over = false;
  bool given_back = false;

  // The host's own wait, until `deadline` (none: no limit): what it watches of its input (a key
  // wait, `for_key`, may watch more) taken in, the pending output written as room comes.
  std::function<WokenBy(std::optional<Nanoseconds> deadline, bool for_key)> wait;
  // Puts bytes for the viewer behind those pending, in the form the host's link carries them.
  std::function<void(std::string_view bytes)> queue;
};

// What every take-over does first: the output's port opened on `output_fd`, room reserved for
// the updates, the signal handlers installed, the start noted.
void start_host(HostCore& core, int output_fd);

// What every take-over does last: `profile` chosen, the keys decoded as its terminal sends them,
// the bytes that take its family over queued.
void finish_take_over(HostCore& core, const TerminalProfile& profile);

// The one send path: every byte for the viewer goes out here, as far as the output takes it at
// once, then as the host's wait finds room. `interrupted` when a signal comes first.
SendResult send_queued(HostCore& core);

// The bytes that bring the viewer's terminal from what it shows to `request`, queued and written
// as far as the output takes them now; while bytes are still pending the request is held instead
// (HeldUpdate). Never waits for the viewer: the rest goes out in the host's waits.
SendResult show_update(HostCore& core, const ScreenRequest& request);

// What every host's wait does last: the held update rendered and queued once the output has
// taken everything before it.
void release_held_update(HostCore& core);

// Every update sent, the held one included, waiting as long as the host's wait allows: before
// the give-back. `interrupted` if a signal that ends the program comes first.
SendResult finish_updates(HostCore& core);

// `bytes` (the bell) queued behind what is pending and written as far as the output takes them.
SendResult send_bytes(HostCore& core, std::string_view bytes);

// Whether the give-back is still to be done, and if so, marks it done: it is done once, and only
// after a take-over.
bool begin_give_back(HostCore& core);

// The give-back's bytes for the cursor at the given place queued and written within
// kGiveBackBound, after every update (with `updates_first`, as at the show's end; a stop gives
// the terminal back at once). True if the viewer took all of them.
bool send_give_back(HostCore& core, int cursor_row, int cursor_column, bool updates_first = true);

// How a call ended, as its log line says it: idle at a key wait, the caller gone (and why, when
// `gone` says so), ended by a signal, or the show's end.
std::string call_ending(const HostCore& core, std::optional<CallerGone> gone);

// Leaves the call's line in the system log: `record` with the size shown, how it ended and how
// long it lasted.
void log_call_end(const HostCore& core, CallRecord& record, std::optional<CallerGone> gone);

}  // namespace bbs
