// The host: whatever shows the console's page and gives it keys. The console reaches the world
// outside through these calls alone, so each kind of host slots in behind them without the
// console or the show knowing which: the terminal the program runs in (`HostTerminal`), or a
// string and a queue of keys for tests and fuzz checks (`HeadlessHost`). Every wait of the
// program (a pause, a key, a host slow to take what it is sent) is a call of the host's, so a
// host can watch for everything at once while the program waits.
#pragma once

#include <string_view>

#include "host/event_wait.h"
#include "keys/keystroke.h"
#include "page/screen_request.h"

namespace bbs {

// What the host asks of the program when it is looked after.
struct HostEvent {
  enum class Kind {
    none,
    redraw,     // what the host shows was lost (a resize, a stop and continue): show it again
    terminate,  // a termination signal: give the host back, then end by `signal_number`
    gone,       // the viewer has gone away: end at once, writing nothing more, status 1
    // The keyboard could not be made raw again (after a stop): end with the error report.
    keyboard_not_raw,
  };
  Kind kind = Kind::none;
  int signal_number = 0;  // the signal that asked to terminate
};

// How sending something to the host went.
enum class SendResult {
  done,         // all of it is out
  interrupted,  // the host needs looking after first (call handle_events(), then show() again: it
                // goes on sending where it stopped)
  gone,         // the host has gone away
};

class Host {
 public:
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;
  virtual ~Host() = default;

  // Brings what the host shows up to date with `request`, in one piece where the host takes it
  // at once; else it waits for the host to take the rest, as long as that takes.
  virtual SendResult show(const ScreenRequest& request) = 0;

  // Sounds the bell, after every update shown before it.
  virtual SendResult bell() = 0;

  // Waits until every update shown so far (a held one too) has gone out to the viewer, as far as
  // the host can tell, however long a slow link takes, within the host's stall limit.
  // `interrupted` when a signal that ends the program comes first.
  virtual SendResult finish_showing() = 0;

  // The time on the host's clock, which all its waits run on.
  virtual Nanoseconds now() const = 0;

  // Sleeps until `deadline` on the host's clock. True once it is reached; false when the host
  // needs looking after first (call handle_events(), then sleep again to the same deadline).
  virtual bool sleep_until(Nanoseconds deadline) = 0;

  // Waits up to `timeout_ms` (-1: no limit) for a keystroke. `interrupted` when the time runs
  // out or the host needs looking after (call handle_events(), then wait again); `end_of_input`
  // once no key will come any more.
  virtual KeyRead read_key(int timeout_ms, Keystroke& key) = 0;

  // True if a keystroke can be read at once. Never waits.
  virtual bool key_waiting() = 0;

  // Drops every keystroke typed so far and not yet read.
  virtual void discard_pending_keys() = 0;

  // True when someone can see the page and answer with a key (for the terminal: standard input
  // and output are both terminals). Only then does the error report wait for a key.
  virtual bool interactive() const = 0;

  // Acts on what has happened since the last call (a resize, a stop, a termination signal) and
  // says what the program must do about it. The cursor is where the console has it: a stop
  // gives the host back with the cursor there.
  virtual HostEvent handle_events(int cursor_row, int cursor_column) = 0;

  // Gives the host back as the program found it, the cursor shown at the given place. Safe to
  // call more than once; writes nothing to a host that has gone away.
  virtual void give_back(int cursor_row, int cursor_column) = 0;

  // After the host has been given back: one line for the person who started the program (what
  // went wrong, and what to do about it), kept apart from what the host shows. A host with no
  // place for it drops it.
  virtual void tell_operator(std::string_view line) = 0;

 protected:
  Host() = default;
};

}  // namespace bbs
