// A BBS's door launcher of the tests' own: it writes the drop file into a folder of its own, then
// starts `bbs-ad --door FILE` for one caller whose connection it hands over as BBS packages do:
// on a pseudo-terminal (standard input and output), on two pipes, or as the call's socket
// inherited on descriptor 3 (named on DOOR32.SYS's line 2) with standard input and output on
// /dev/null, or through a door server of the launcher's own on 127.0.0.1 that the door connects
// to (--connect), standard input and output again on /dev/null. The caller at the other end is read
// back by the tests' emulator as a BBS terminal in code page 437 sees it (or as UTF-8 when the door
// is told so). A socket's bytes reach the emulator as a telnet client passes them on: IAC IAC as
// one 255, any other command kept apart.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "render/terminal_profile.h"
#include "support/drop_files.h"
#include "support/pty_session.h"
#include "support/system_log.h"
#include "support/temp_dir.h"
#include "support/vterm_screen.h"
#include "telnet_stream.h"

namespace bbs::testing {

enum class DoorLaunch {
  pty,               // the caller's connection on a pseudo-terminal: the launcher reads its master
  pipes,             // standard input and output are two pipes the launcher holds the far ends of
  inherited_socket,  // the call's TCP socket on descriptor 3, standard input and output /dev/null
  door_server,       // --connect 127.0.0.1:PORT to the launcher's listener; /dev/null as above
};

const char* door_launch_name(DoorLaunch launch);

struct DoorOptions {
  DoorLaunch launch = DoorLaunch::pty;
  std::filesystem::path working_directory;  // where the door runs: the folder with the picture
  DropFileKind kind = DropFileKind::door32_sys;
  std::string drop_file_name = "DOOR32.SYS";
  // The name the command line gives the drop file, when it differs from the one written (in
  // case, as the board and the sysop spell it).
  std::optional<std::string> drop_file_named_as;
  // The call the drop file describes. For an inherited socket its handle is the socket's
  // descriptor (3) unless the test sets one; otherwise -1 (standard input and output).
  DoorCall call;
  std::optional<std::string> drop_file_text;  // written instead of the call's, when set
  bool drop_file_written = true;  // false: the file is named on the command line, never written
  std::vector<std::string> arguments;  // after --door FILE
  // The program the launcher starts: the build's, or one that wraps it (valgrind's, say).
  std::filesystem::path program = BBS_AD_BINARY;
  // Standard error is the caller's connection, as on a board that runs the door on a pty: the
  // pty, the pipe the show goes out on, the socket. Otherwise a pipe of the launcher's.
  bool error_to_caller = false;
  // inherited_socket: this descriptor of the test's (a socket of some kind) is handed over on
  // descriptor 3 instead of a loopback connection; the test keeps and closes its own.
  int handed_over_fd = -1;
  // door_server: the host --connect names, and whether the listener is closed before the door
  // starts (so the connect is refused).
  std::string door_server_host = "127.0.0.1";
  bool door_server_closed = false;
  // When set, the door's syslog lines go to this log (it must be available()).
  const SystemLog* system_log = nullptr;
  std::string term = "xterm";  // TERM, as a BBS's launcher sets it by default
  // How the caller's terminal reads what it is sent: a BBS terminal in code page 437 unless the
  // door is told UTF-8.
  TerminalProfile caller = profile_for_terminal_type("syncterm");
  // The caller's terminal is a BBS terminal's Avatar emulation: a cursor position without both
  // its numbers is lost.
  bool caller_loses_one_number_positions = false;
};

class DoorSession {
 public:
  explicit DoorSession(const DoorOptions& options);
  ~DoorSession();
  DoorSession(const DoorSession&) = delete;
  DoorSession& operator=(const DoorSession&) = delete;

  // The caller types `keys`; over the socket each 255 doubled, as a telnet client sends it.
  void type(std::string_view keys);
  // The caller sends `bytes` as they are (telnet commands, say), as much as the connection takes
  // now without waiting: how many went.
  std::size_t send_now(std::string_view bytes);
  // Sends bytes as they are: telnet commands over the socket, say.
  void send_raw(std::string_view bytes);
  // The caller hangs up: the BBS closes the pty's master, or both pipes; the caller's end of
  // the socket closes (the BBS keeps its own copy of the door's end).
  void hang_up();

  bool wait_for(const std::function<bool(const EmulatedTerminal&)>& ready,
                std::chrono::milliseconds timeout = kGenerousTimeout);
  bool wait_for_text(int row, int column, std::string_view text,
                     std::chrono::milliseconds timeout = kGenerousTimeout);
  // Reads for up to `timeout`; true if the door has ended by then.
  bool ended_within(std::chrono::milliseconds timeout);
  // Reads what comes until the door ends.
  ExitResult wait_for_exit(std::chrono::milliseconds timeout = kGenerousTimeout);
  bool running() const;
  // The door's process id.
  pid_t pid() const { return child_; }

  const EmulatedTerminal& screen() const { return screen_; }
  // What the caller received: the show's bytes (telnet commands apart), and every telnet
  // command other than IAC IAC, each from its IAC on.
  const std::string& received() const { return received_; }
  const std::vector<std::string>& commands() const { return commands_; }
  // What the door wrote on its standard error (a pipe of the launcher's, in every style), whole
  // once it has ended.
  const std::string& error_output() const { return error_output_; }
  const std::filesystem::path& drop_file() const { return drop_file_; }
  // Reads what the door sends for up to `timeout`.
  void read_for(std::chrono::milliseconds timeout) { pump(timeout); }
  // The launcher's copy of the call's socket (inherited_socket only), which the BBS goes on
  // using after the door, and the caller's end of the connection.
  int launcher_socket() const { return launcher_socket_; }
  // The BBS writes `text` on its copy of the socket after the door, as its menu: true if the
  // caller receives it whole.
  bool launcher_reaches_caller(std::string_view text);

 private:
  bool pump(std::chrono::milliseconds timeout);
  // door_server: takes the door's connection as the caller's end once it has come.
  void accept_door(std::chrono::milliseconds timeout);
  void take(std::string_view bytes);
  bool has_ended() const;

  DoorOptions options_;
  TempDir folder_;  // the BBS's node folder, where the drop file is written
  std::filesystem::path drop_file_;
  pid_t child_ = -1;
  int caller_fd_ = -1;        // the caller's side: the pty's master, the socket's far end
  int keys_fd_ = -1;          // where the caller's keys go (the pipes' writing end), or caller_fd_
  int error_fd_ = -1;         // the door's standard error, until it ends
  int launcher_socket_ = -1;  // the door's end of the socket, as the BBS keeps it
  int listener_ = -1;         // door_server: the listener, until the door has connected
  std::optional<ExitResult> exit_;
  std::string received_;
  std::vector<std::string> commands_;
  bench::TelnetStream telnet_;  // over a socket: the telnet grammar over what came
  std::string error_output_;
  EmulatedTerminal screen_;
};

}  // namespace bbs::testing
