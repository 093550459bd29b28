// The real program run in a pseudo-terminal, its output read by the terminal emulator.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"
#include "support/vterm_screen.h"

namespace bbs::testing {

// Where the program's standard error goes.
enum class ErrorOutput { terminal, file, pipe, closed };

struct PtyOptions {
  std::filesystem::path working_directory;
  std::vector<std::string> arguments;  // after the program's name
  // When set, this program (found on PATH) and its arguments run in the terminal instead of
  // bbs-ad: a telnet client calling a served show, say.
  std::vector<std::string> command;
  int rows = 25;
  int columns = 80;
  ColourMode colour_mode = ColourMode::ansi16;  // sets TERM and COLORTERM to match
  // When set, TERM is this instead (COLORTERM as the colour mode has it).
  std::optional<std::string> term;
  // When set, the emulator is a terminal of this profile (else xterm's in the colour mode).
  std::optional<TerminalProfile> terminal_profile;
  // When set, standard input is a pipe holding these bytes (closed after them) instead of the
  // terminal.
  std::optional<std::string> redirected_input;
  // When set, standard output is a pipe whose reader takes this many bytes, then closes its end,
  // as `bbs-ad | head -c N` does; standard error stays the terminal.
  std::optional<std::size_t> output_read_then_closed;
  // When set, standard output is this file, created or emptied first, as `bbs-ad > file` does.
  std::optional<std::filesystem::path> output_file;
  // When set, standard output is a pipe of the smallest size the system allows (one page),
  // standing in for a terminal that can stop reading: what the test reads of it is fed to the
  // emulator as the terminal's output. The terminal stays the keyboard and standard error.
  bool output_through_small_pipe = false;
  // With output_through_small_pipe: nothing is read of it until resume_output().
  bool output_stalled_at_start = false;
  // With output_through_small_pipe: its open file is non-blocking, as another program sharing it
  // may have left it.
  bool output_non_blocking = false;
  // With output_through_small_pipe: once output is resumed, the pipe is read only while the
  // program waits for room in it (or has ended), as a terminal that lags far behind: each update
  // after a pause then meets a pipe already full.
  bool output_read_only_when_waited_for = false;
  // Runs the program as a job-control shell does: the terminal's session is led by a shell
  // process that starts the program in a process group of its own, makes that group the
  // terminal's foreground group and waits for it, seeing it stop. Only then can a stop signal
  // stop the program: the kernel discards it for a group without a parent in the same session.
  // How the program ends, the shell ends too.
  bool under_job_control = false;
  // When set, standard input is the keyboard of a second pseudo-terminal of its own, apart from
  // the terminal the program shows on (and leads the session of); hang_up_keyboard() closes
  // its far end, so that its modes can no longer be read or set.
  bool keyboard_on_second_terminal = false;
  // Standard input or output closed when the program starts, as `0<&-` and `>&-` leave them.
  bool input_closed = false;
  bool output_closed = false;
  // Standard error: the terminal, the file `error_file` (created or emptied), a pipe whose
  // bytes error_output() holds once the program has ended, or closed. Only the terminal with
  // under_job_control, whose shell finds the terminal on standard error.
  ErrorOutput error_output = ErrorOutput::terminal;
  std::filesystem::path error_file;
  // Runs the program as the unprivileged user "nobody" when the test runs as root, so that a
  // file's permission bits refuse it as they refuse a user. The working directory must let
  // everyone in; the program runs from a copy in a folder that does, whatever the build's.
  bool unprivileged = false;
};

// Options for a show started in `working_directory`, the rest as their defaults.
inline PtyOptions in_directory(const std::filesystem::path& working_directory) {
  PtyOptions options;
  options.working_directory = working_directory;
  return options;
}

// How the program ended.
struct ExitResult {
  bool exited = false;                    // ended by exit(); otherwise by a signal
  int status = -1;                        // the exit status, or the signal number
  std::chrono::microseconds cpu_time{0};  // user and system time, as the parent's wait reports
};

inline constexpr std::chrono::seconds kGenerousTimeout{60};

class PtySession {
 public:
  explicit PtySession(const PtyOptions& options);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  // Types bytes on the terminal's keyboard.
  void type(std::string_view bytes);
  // Sends a signal to the program.
  void signal(int signal_number);
  // The program's process id.
  pid_t program_pid() const { return program_; }
  // Reads output until the program is stopped (by a stop signal) or the timeout passes, then
  // takes in all it wrote before it stopped. True if it stopped.
  bool wait_until_stopped(std::chrono::milliseconds timeout = kGenerousTimeout);
  // Feeds the emulator bytes of the test's own, as if the terminal had drawn something itself
  // (what another program left, a terminal's reflow on resize): output the program must draw
  // over. They are not counted in output().
  void terminal_draws(std::string_view bytes);
  // With output_through_small_pipe: waits until the pipe is full and the program is asleep,
  // waiting for room. True if it came to that.
  bool wait_until_output_stalled(std::chrono::milliseconds timeout = kGenerousTimeout);
  // With output_through_small_pipe: reads its output again from now on.
  void resume_output();
  // With output_through_small_pipe: the terminal catches up and lags no more. The pipe is made
  // big enough for the rest of the show (64 KiB) and read whenever it holds something, so what
  // the program writes from now on (the give-back among it, which waits for room only a short
  // while) goes out at once, however late the test gets to read it.
  void catch_up();
  // Reads output for `duration` (a pause between keys, say), whatever happens meanwhile.
  void keep_reading_for(std::chrono::milliseconds duration);
  // Closes the terminal's far end, as a closed window or a dropped SSH link does.
  void hang_up();
  // With keyboard_on_second_terminal: closes that terminal's far end.
  void hang_up_keyboard();
  // Changes the terminal's size, as a window manager would.
  void resize(int rows, int columns);

  // Reads output until `ready` holds for the screen or the timeout passes. True if it held.
  bool wait_for(const std::function<bool(const EmulatedTerminal&)>& ready,
                std::chrono::milliseconds timeout = kGenerousTimeout);
  // Waits until the show is under way: the program has taken the keyboard over and its first
  // update has hidden the cursor. Keys typed before then would meet the terminal's own line
  // editing, not the show.
  bool wait_until_under_way();
  // Waits until row `row` holds `text` starting at `column`.
  bool wait_for_text(int row, int column, std::string_view text,
                     std::chrono::milliseconds timeout = kGenerousTimeout);
  // Reads output for up to `timeout`; true if the program has ended by then. It is not stopped.
  bool ended_within(std::chrono::milliseconds timeout);
  // Types `key` again and again until the program ends: for a key wait that first drops the
  // keys typed before it.
  void type_until_ended(std::string_view key, std::chrono::milliseconds timeout = kGenerousTimeout);
  // Reads all output until the program ends, and says how it ended.
  ExitResult wait_for_exit(std::chrono::milliseconds timeout = kGenerousTimeout);

  const EmulatedTerminal& screen() const { return screen_; }
  // Every byte the program wrote to the terminal so far.
  const std::string& output() const { return output_; }
  // The bytes the reader of piped standard output took (see output_read_then_closed).
  const std::string& piped_output() const { return piped_output_; }
  // What the program wrote to a piped standard error, complete once it has ended.
  const std::string& error_output() const { return error_output_; }
  // How many bytes typed on the terminal's keyboard no one has read yet: what the program, or
  // whatever reads the terminal after it, would read next.
  std::size_t typed_unread() const;
  // The terminal's modes now, and as they were before the program started.
  termios modes() const;
  const termios& modes_before() const { return modes_before_; }

 private:
  // Whether the program has ended, leaving it to be reaped.
  bool has_ended() const;
  // Reads what is there, waiting up to `timeout` for it. False once the program's side is closed.
  bool pump(std::chrono::milliseconds timeout);

  // Reads what the output pipe holds, closing it once its share is taken.
  void read_piped_output();
  // Reads what output_through_small_pipe holds into the emulator, unless it is stalled.
  void read_screen_pipe();

  std::optional<TempDir> binary_folder_;  // holds the program's copy for an unprivileged run
  int master_ = -1;
  int slave_ = -1;  // kept open so the terminal outlives the program and its modes can be read
  int keyboard_master_ = -1;      // keyboard_on_second_terminal's far end, until hung up
  pid_t child_ = -1;              // the program, or under job control the shell that waits for it
  pid_t program_ = -1;            // the program
  int output_pipe_ = -1;          // the reading end of a piped standard output, until closed
  int screen_pipe_ = -1;          // the reading end of output_through_small_pipe
  bool screen_pipe_read_ = true;  // the test reads it now
  bool screen_pipe_read_when_waited_for_ = false;
  std::size_t output_share_ = 0;
  std::string piped_output_;
  int error_pipe_ = -1;  // the reading end of a piped standard error, until the program ends
  std::string error_output_;
  std::optional<ExitResult> exit_;
  EmulatedTerminal screen_;
  std::string output_;
  termios modes_before_{};
};

// The modes that matter for giving a terminal back, equal.
bool same_modes(const termios& a, const termios& b);

// What the program has left of its hold on the terminal: modes that differ from before it
// started, the cursor hidden or not in the terminal's default shape, a pen with colours or
// attributes set, metaSendsEscape set at a take-over and not restored at a give-back. Empty when
// the terminal is given back.
std::string not_given_back(const PtySession& session);

}  // namespace bbs::testing
