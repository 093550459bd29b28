/*
 * Plays rows of simulated telnet callers against a socket manager on a loopback address and prints
 * a table of their timing, memory and CPU figures, then whether the load targets were met.
 * run_callers first times single starts, then hands each row to play_row, which starts a manager,
 * floods from one thread, reads the ordinary callers from several others and stops the manager.
 * The callers' own records and the wrapper's process reports are joined by the caller's local TCP
 * port. Times on both sides come from CLOCK_MONOTONIC, so they can be subtracted. CPU figures are
 * differences of getrusage totals, so a manager must be reaped before the second reading.
 */
#include "callers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string_view>
#include <thread>
#include <vector>

#include "arrival.h"
#include "call_report.h"
#include "figures.h"
#include "load_figures.h"
#include "telnet_stream.h"

namespace bbs::bench {
namespace {

// These are char, like the bytes of a std::string: where char is signed, 0xff in a string is -1
// and would not compare equal to an int 255.
constexpr char IAC = '\xff', SB = '\xfa', SE = '\xf0', WILL = '\xfb', WONT = '\xfc', DO = '\xfd',
               DONT = '\xfe';
// The underscore keeps the name clear of the ECHO macro of termios.h.
constexpr char ECHO_ = 1, SGA = 3, BINARY = 0, TTYPE = 24, NAWS = 31;
// The callers' terminal type: xterm's family, as the arrival detector reads it.
constexpr std::string_view kCallerTerminalType = "xterm";

// What a flooding caller sends, over and over: requests that each need an answer.
constexpr std::string_view kFloods[] = {
    "\xff\xfb\xc8",              // IAC WILL 200, an option nobody knows
    "\xff\xfd\xc8",              // IAC DO 200
    "\xff\xfe\x01\xff\xfd\x01",  // IAC DONT ECHO IAC DO ECHO: a toggle
};
// In the order of kFloods: print_table uses one index for both arrays. A new flood also needs two
// more -1 entries in RowResult::flooder_peak, or its cells start at 0 and print as a measured 0
// instead of "-".
constexpr const char* kFloodNames[] = {"WILL 200", "DO 200", "DONT/DO 1"};
// A flooding caller sends at most this much in all, so that a call whose memory grows with what
// it is sent cannot take the machine's.
constexpr long long kFloodBytesAtMost = 8LL << 20;
// A flooding caller that reads takes a trickle: this much every 10 ms, about 100 KB/s.
constexpr std::size_t kTrickle = 1024;
constexpr Clock kTrickleEvery{std::chrono::milliseconds(10)};

// The clock of CallReport::exec_ns, in nanoseconds, so a caller's time minus a call's exec time is
// a real interval though two processes read it. 5 s and 20 ns become 5'000'000'020.
Clock monotonic_now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return Clock(static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec);
}

double seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

double seconds(Clock d) {
  return static_cast<double>(d.count()) / 1e9;
}

// Where the calls are served.
struct Service {
  std::string address;
  int port = 0;
};

// A connection begun without waiting: its descriptor (non-blocking) and its local port, or -1.
std::pair<int, int> start_connect(const Service& service) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return {-1, 0};
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(service.port));
  inet_pton(AF_INET, service.address.c_str(), &to.sin_addr);
  // A non-blocking connect usually ends with EINPROGRESS, which counts as begun here; connect_made
  // reads the outcome once the socket turns writable. Other errors give {-1, 0}, and play_row
  // takes port 0 to mean that no connection was begun.
  if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS) {
    close(fd);
    return {-1, 0};
  }
  // The kernel picks the local port when the connect begins, so it can be read before the
  // connection is made. It is the key that later finds this call's report by peer_port.
  sockaddr_in local{};
  socklen_t size = sizeof local;
  getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size);
  return {fd, ntohs(local.sin_port)};
}

// Whether a connection begun by start_connect, now writable, was made.
bool connect_made(int fd) {
  int error = 0;
  socklen_t size = sizeof error;
  // Writable alone proves nothing, since a refused connection turns writable too. SO_ERROR holds
  // the result of the finished attempt, 0 for success.
  return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

// One ordinary caller: its connection, the telnet stream being read, and what it has seen.
struct Caller {
  int fd = -1;
  // Matched with CallReport::peer_port after the run; 0 if no connection was begun.
  int port = 0;
  // Set until the first epoll event, which is taken as the outcome of the connect and not as data.
  bool connecting = false;
  // Tells whether the descriptor may still be used: hang_up closes fd but leaves its number in
  // place.
  bool closed = false;
  // Keeps Enter to one press, since the picture is checked again after each read that brings
  // bytes.
  bool typed = false;
  bool hang_up_at_picture = false;  // a caller that only times the start
  TelnetStream telnet;
  // Must be set before read_callers, which uses it without a test, even for a caller that cannot
  // connect.
  std::unique_ptr<ArrivalDetector> detector;
  Clock connect_started{};
};

// Sends all of `bytes` (a few answers) on a non-blocking connection, waiting a little for room.
void send_all(int fd, std::string_view bytes) {
  // Only waits for room are counted: 20 of 50 ms, so a peer that takes nothing holds the thread
  // for about 1 s, and the unsent rest is then dropped. A partial send shortens the view and goes
  // on; EINTR tries again uncounted.
  for (int waits = 0; !bytes.empty() && waits < 20;) {
    const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      pollfd room{fd, POLLOUT, 0};
      poll(&room, 1, 50);
      ++waits;
    } else if (n < 0 && errno != EINTR) {
      return;
    }
  }
}

// Answers the server as a terminal that takes every offer and tells its type and 80 x 25.
void answer(Caller& caller, const std::string& command) {
  // An answer needs IAC, a verb and an option; a two-byte command has no option to answer.
  if (command.size() < 3) return;
  const char verb = command[1];
  const char option = command[2];
  std::string reply;
  if (verb == WILL) {
    // Takes the server's offer to echo, suppress go-ahead or send binary and refuses others: ff fb
    // 01 (WILL ECHO) is answered ff fd 01 (DO ECHO).
    reply = {IAC, option == ECHO_ || option == SGA || option == BINARY ? DO : DONT, option};
  } else if (verb == DO) {
    const bool wanted = option == BINARY || option == NAWS || option == TTYPE;
    reply = {IAC, wanted ? WILL : WONT, option};
    // Width and height are two bytes each, high byte first, so 80 x 25 is 0 80 0 25. The braced
    // list keeps the zero bytes, at which a C string would end.
    if (option == NAWS) reply += std::string{IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE};
  } else if (verb == SB && option == TTYPE) {
    // The 0 after TTYPE says that the name follows. The request's own fourth byte is not looked
    // at.
    reply =
        std::string{IAC, SB, TTYPE, 0} + std::string(kCallerTerminalType) + std::string{IAC, SE};
  }
  // For WONT and DONT the reply is still empty and send_all returns at once, so a refusal is not
  // answered with another.
  send_all(caller.fd, reply);
}

// The show's bytes of what came, the commands answered.
std::string take(Caller& caller, std::string_view bytes) {
  std::vector<std::string> commands;
  std::string data = caller.telnet.take(bytes, &commands);
  for (const std::string& command : commands) answer(caller, command);
  return data;
}

// To be called once per caller: a second close could hit a descriptor number given out again
// since, so read_callers checks or sets its state by `closed`. The detector is finished even if no
// connection was made, because its log is read for every caller afterwards.
void hang_up(Caller& caller) {
  caller.closed = true;
  if (caller.fd >= 0) close(caller.fd);
  caller.detector->finish();
}

// Connects `callers` without waiting on any, then reads them until every connection has closed
// (or `give_up`): each from its first byte, timing what it sees and typing its Enter once its
// picture is complete. One epoll set, so a wake-up costs what is ready, not what is open.
void read_callers(const std::vector<Caller*>& callers, const Service& service, Clock give_up) {
  const int ready = epoll_create1(EPOLL_CLOEXEC);
  std::size_t open = 0;
  for (Caller* caller : callers) {
    caller->connect_started = monotonic_now();
    std::tie(caller->fd, caller->port) = start_connect(service);
    // Watches for writable first, which is how a finished connect shows. The event carries the
    // Caller's address, so the objects must not move while they are in the set; play_row sizes its
    // vector before the readers start.
    epoll_event watch{EPOLLOUT, {.ptr = caller}};
    if (caller->fd < 0 || epoll_ctl(ready, EPOLL_CTL_ADD, caller->fd, &watch) != 0) {
      hang_up(*caller);
      continue;
    }
    caller->connecting = true;
    ++open;
  }
  std::vector<char> buffer(1 << 16);
  std::array<epoll_event, 64> events{};
  // The 100 ms limit of epoll_wait lets `give_up` be checked even when nothing arrives. If the
  // wait fails, n_ready is -1 and the inner loop does not run.
  while (open > 0 && monotonic_now() < give_up) {
    const int n_ready = epoll_wait(ready, events.data(), events.size(), 100);
    for (int e = 0; e < n_ready; ++e) {
      Caller& caller = *static_cast<Caller*>(events[static_cast<std::size_t>(e)].data.ptr);
      if (caller.closed) continue;
      if (caller.connecting) {
        caller.connecting = false;
        // Switches from writable to readable. The set is level-triggered, so an idle socket still
        // watched for EPOLLOUT would end each wait at once and spin the thread.
        epoll_event watch{EPOLLIN, {.ptr = &caller}};
        if (!connect_made(caller.fd) || epoll_ctl(ready, EPOLL_CTL_MOD, caller.fd, &watch) != 0) {
          hang_up(caller);
          --open;
        }
        // Bytes that came together with the connection are not lost: the next epoll_wait reports
        // them.
        continue;
      }
      // One read of at most 64 KiB an event. What is left makes the socket ready again, so a busy
      // caller does not keep the others waiting.
      const ssize_t n = recv(caller.fd, buffer.data(), buffer.size(), 0);
      // Taken before the bytes are decoded and commands answered, so that this work does not count
      // as lateness of the frame.
      const Clock at = monotonic_now();
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      if (n <= 0) {
        hang_up(caller);  // closing the descriptor takes it out of the set
        --open;
        continue;
      }
      const std::string data =
          take(caller, std::string_view(buffer.data(), static_cast<std::size_t>(n)));
      caller.detector->feed(at, data);
      // A caller that only times the start leaves here. The others press Enter once and read on
      // until the server closes.
      if (caller.detector->picture_arrived()) {
        if (caller.hang_up_at_picture) {
          hang_up(caller);
          --open;
        } else if (!caller.typed) {
          send_all(caller.fd, "\r");
          caller.typed = true;
        }
      }
    }
  }
  // Callers still open at `give_up` are hung up too, so that their detectors are finished before
  // the logs are used.
  for (Caller* caller : callers) {
    if (!caller->closed) hang_up(*caller);
  }
  close(ready);
}

// One flooding caller.
struct Flooder {
  int fd = -1;
  int port = 0;
  int flood = 0;      // which of kFloods
  // Whole requests repeated up to at least 4096 bytes, so one send carries many of them.
  std::string chunk;  // its request, repeated
  bool reads = false;
  bool connecting = false;
  // Takes the flooder out of the loops but does not close fd. That happens at the end of flood,
  // and the number stays set, so play_row can still tell whose connection was begun.
  bool closed = false;
  // Compared with kFloodBytesAtMost before a send, so the total may pass the limit by less than
  // one chunk.
  long long sent = 0;
  Clock next_read{};
};

// Connects the flooders and floods until `end`, then hangs them up. Never waits on a
// connection: a call that stops reading only stops its flooder's sends.
void flood(std::vector<Flooder>& flooders, const Service& service, Clock end) {
  // Here a failed connection is just marked closed; the others go on without it.
  for (Flooder& f : flooders) {
    std::tie(f.fd, f.port) = start_connect(service);
    f.connecting = f.fd >= 0;
    f.closed = f.fd < 0;
  }
  std::vector<char> trickle(kTrickle);
  std::vector<pollfd> pfds;
  std::vector<Flooder*> sending;
  while (monotonic_now() < end) {
    pfds.clear();
    sending.clear();
    for (Flooder& f : flooders) {
      // A flooder at its byte limit is no longer polled for writing, but its connection stays open
      // until `end` and, if it reads, it goes on reading.
      if (f.closed || (!f.connecting && f.sent >= kFloodBytesAtMost)) continue;
      pfds.push_back({f.fd, POLLOUT, 0});
      sending.push_back(&f);
    }
    // With nothing to send the loop still has to turn every 10 ms or so for the trickle readers,
    // without spinning.
    if (pfds.empty()) {
      usleep(10'000);
    } else {
      poll(pfds.data(), pfds.size(), 10);
    }
    for (std::size_t i = 0; i < pfds.size(); ++i) {
      Flooder& f = *sending[i];
      // Errors and hang-ups are reported though only POLLOUT was asked for. They come through here
      // as well, and the send below then fails and marks the flooder closed.
      if (pfds[i].revents == 0) continue;
      if (f.connecting) {
        f.connecting = false;
        if (!connect_made(f.fd)) f.closed = true;
        continue;
      }
      const ssize_t n = send(f.fd, f.chunk.data(), f.chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) f.sent += n;
      if (n < 0 && errno != EAGAIN && errno != EINTR) f.closed = true;  // the call has ended
    }
    const Clock now = monotonic_now();
    for (Flooder& f : flooders) {
      // Reading is paced by the clock and not by readiness, so the server's answers can pile up
      // behind the trickle. next_read starts at zero, which makes the first read due at once.
      if (f.closed || f.connecting || !f.reads || now < f.next_read) continue;
      f.next_read = now + kTrickleEvery;
      const ssize_t n = recv(f.fd, trickle.data(), trickle.size(), MSG_DONTWAIT);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) f.closed = true;
    }
  }
  for (Flooder& f : flooders) {
    if (f.fd >= 0) close(f.fd);
  }
}

Service random_service() {
  std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<int> octet(1, 254);
  std::uniform_int_distribution<int> port(20000, 59999);
  return {"127." + std::to_string(octet(random)) + "." + std::to_string(octet(random)) + "." +
              std::to_string(octet(random)),
          port(random)};
}

// pid 0 means the calling thread. Threads and processes it starts later inherit the mask, those
// already running do not, so this has to come before they are started. The kernel refuses an empty
// set and leaves the old mask in force.
void set_cpus(pid_t pid, const std::vector<int>& cpus) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (const int cpu : cpus) CPU_SET(cpu, &set);
  sched_setaffinity(pid, sizeof set, &set);
}

// Reads the mask this thread was given, so a limit set from outside is kept. Ascending, as
// cpu_list needs; empty if the mask cannot be read.
std::vector<int> allowed_cpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cpus;
  if (sched_getaffinity(0, sizeof set, &set) != 0) return cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (CPU_ISSET(cpu, &set)) cpus.push_back(cpu);
  }
  return cpus;
}

// Writes runs of neighbours as ranges: {0, 1, 2, 5} becomes "0-2,5". The list must be ascending
// for the runs to be found.
std::string cpu_list(const std::vector<int>& cpus) {
  std::string text;
  for (std::size_t i = 0; i < cpus.size();) {
    std::size_t j = i;
    while (j + 1 < cpus.size() && cpus[j + 1] == cpus[j] + 1) ++j;
    if (!text.empty()) text += ',';
    text += std::to_string(cpus[i]);
    if (j > i) text += '-' + std::to_string(cpus[j]);
    i = j + 1;
  }
  return text;
}

// A file that cannot be opened reads as empty, so a log can be polled before the manager has
// created it.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// The socket manager on a loopback address of its own, each call run by the measuring wrapper,
// the manager and its calls on `cpus`.
struct Manager {
  // A child of this process: whoever holds the Manager must pass it to stop_manager, which ends
  // and reaps it.
  pid_t pid = -1;
  Service service;
  std::filesystem::path log;
};

// Tries up to 20 random addresses and waits up to about 5 s on each for the manager to log that it
// listens; nullopt if none came up. On return the service can be connected to at once.
std::optional<Manager> start_manager(const CallersOptions& options,
                                     const std::filesystem::path& report_dir,
                                     const std::filesystem::path& log,
                                     const std::vector<int>& cpus) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    Manager manager{-1, random_service(), log};
    // Used both as the manager's -l argument and as the text looked for in its log, so the two
    // must stay the same string.
    const std::string listen = manager.service.address + ":" + std::to_string(manager.service.port);
    manager.pid = fork();
    if (manager.pid == 0) {
      // Done in the child before the exec, so the manager and the calls it starts inherit these
      // processors while the harness keeps its own.
      set_cpus(0, cpus);
      const int null = open("/dev/null", O_RDWR);
      // Truncated at each attempt and opened before the chdir, which would change what a relative
      // path means.
      const int log_fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(null, 0);
      dup2(null, 1);
      // The manager's messages go to standard error; from here start_manager learns that it
      // listens and stop_manager that calls have ended.
      dup2(log_fd, 2);
      // _exit and not exit: the forked child must not flush the parent's buffered output a second
      // time.
      if (chdir(options.art.c_str()) != 0) _exit(126);
      // -a starts one process for each connection and --inetd makes that connection its standard
      // input and output. The process is the wrapper, which gets the report directory and then the
      // program to run.
      execlp("systemd-socket-activate", "systemd-socket-activate", "-l", listen.c_str(), "-a",
             "--inetd", options.measured_run.c_str(), report_dir.c_str(), options.program.c_str(),
             "--telnet", static_cast<char*>(nullptr));
      _exit(127);
    }
    for (int i = 0; i < 500; ++i) {
      if (read_file(log).find("Listening on " + listen) != std::string::npos) return manager;
      // A manager that has already ended, by a failed exec for instance, ends this wait early and
      // a new address is tried.
      if (waitpid(manager.pid, nullptr, WNOHANG) == manager.pid) break;
      usleep(10'000);
    }
    kill(manager.pid, SIGKILL);
    waitpid(manager.pid, nullptr, 0);
  }
  return std::nullopt;
}

// Waits (at most 10 s) until `count` calls have reported and the manager has logged each one's
// end (so their CPU counts in its children's), then stops it.
std::vector<CallReport> stop_manager(const Manager& manager,
                                     const std::filesystem::path& report_dir, std::size_t count) {
  // 1000 turns of 10 ms. If some calls do not report in time, the manager is stopped all the same
  // and the result holds fewer than `count` reports.
  for (int i = 0; i < 1000; ++i) {
    const std::string text = read_file(manager.log);
    std::size_t ended = 0;
    for (std::size_t at = text.find(" died with code "); at != std::string::npos;
         at = text.find(" died with code ", at + 1)) {
      ++ended;
    }
    // Both are needed: the report file comes from the wrapper, the log line from the manager once
    // it has seen the call end.
    if (ended >= count && read_reports(report_dir).size() >= count) break;
    usleep(10'000);
  }
  kill(manager.pid, SIGTERM);
  // Besides avoiding a zombie, the wait is what adds the manager's CPU, and that of the calls it
  // reaped, to RUSAGE_CHILDREN.
  waitpid(manager.pid, nullptr, 0);
  return read_reports(report_dir);
}

// Counts children already waited for and the descendants they waited for, over this process's
// whole life. Callers take the difference of two readings.
double children_cpu() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Covers all threads of the process, so the readers and the flooding thread are both in it.
double own_cpu() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// What one start costs, timed alone: exec to the first page as its caller sees it, and the CPU
// of a call whose caller hangs up once the first page is complete.
struct StartCost {
  // Starts that gave a latency, which may be fewer than were asked for. The medians stay NAN if no
  // manager could be started.
  int samples = 0;
  double exec_to_first_page_ms = NAN;  // median
  double cpu_ms = NAN;                 // median
};

// Runs the calls strictly one after another: the next caller connects after the last one's report
// was found or about 5 s were spent looking for it, so the calls do not compete with each other.
StartCost time_starts(const CallersOptions& options, const ShowScript& script,
                      const std::filesystem::path& work, const std::vector<int>& cpus) {
  StartCost cost;
  const std::filesystem::path report_dir = work / "starts";
  std::filesystem::create_directories(report_dir);
  const auto manager = start_manager(options, report_dir, work / "starts.log", cpus);
  if (!manager) return cost;
  std::vector<double> latencies;
  std::vector<double> cpu;
  for (int i = 0; i < options.start_samples; ++i) {
    Caller caller;
    caller.hang_up_at_picture = true;
    caller.detector = std::make_unique<ArrivalDetector>(script);
    read_callers({&caller}, manager->service, monotonic_now() + std::chrono::seconds(10));
    const std::optional<Clock> picture = caller.detector->log().picture;
    for (int wait = 0; wait < 500; ++wait) {
      const std::vector<CallReport> reports = read_reports(report_dir);
      const auto mine = std::find_if(reports.begin(), reports.end(), [&](const CallReport& r) {
        return r.peer_port == caller.port;
      });
      if (mine != reports.end()) {
        // Nanoseconds to milliseconds: an exec at 1'000'000'000 and the picture at 1'003'500'000
        // give 3.5 ms. Without a picture or an exec time the latency is left out, but the call's
        // CPU still counts.
        if (picture && mine->exec_ns > 0) {
          latencies.push_back(static_cast<double>(picture->count() - mine->exec_ns) / 1e6);
        }
        cpu.push_back(1e3 * (mine->user_s + mine->system_s));
        break;
      }
      usleep(10'000);
    }
  }
  stop_manager(*manager, report_dir, static_cast<std::size_t>(options.start_samples));
  cost.samples = static_cast<int>(latencies.size());
  cost.exec_to_first_page_ms = median(latencies);
  cost.cpu_ms = median(cpu);
  return cost;
}

// Everything measured in one column of the table.
struct RowResult {
  LoadRow row;
  CoreSplit split;
  int readers = 0;
  // False if no manager came up; print_table then shows "-" in this column.
  bool served = false;
  // Callers that got a local port, so a connection was begun. It is also how many ordinary reports
  // play_row waits for.
  int connected = 0;
  LoadFigures seen;
  int exited_zero = 0;
  std::vector<double> rss;          // peak RSS of each ordinary call, KiB
  std::vector<double> flooder_rss;  // of each flooding call
  std::map<int, int> flooder_ends;  // the flooding calls' exit statuses, counted
  // The largest peak of the flooding calls of each flood, reading nothing and a trickle.
  std::array<long, 2 * std::size(kFloods)> flooder_peak{-1, -1, -1, -1, -1, -1};
  // Includes calls_cpu_s, which is a part of it and not to be added.
  double served_cpu_s = 0;  // manager, wrappers and calls
  double calls_cpu_s = 0;
  double harness_cpu_s = 0;  // the callers' own reading and emulating
  double wall_s = 0;
};

// Plays one row from start to end: manager up, flood ahead of the callers, readers joined, manager
// stopped, then reports sorted into flooding and ordinary calls. The thread's processor mask is
// narrowed for the run and set back to `allowed` after the joins.
RowResult play_row(const CallersOptions& options, const ShowScript& script, const LoadRow& row,
                   const std::filesystem::path& work, const std::vector<int>& allowed) {
  RowResult result;
  result.row = row;
  result.split = split_cores(allowed, row.call_cpus, options.harness_cpus);
  const std::filesystem::path report_dir =
      work / ("calls-" + std::to_string(row.callers) + "-" + std::to_string(row.flooders) + "-" +
              std::to_string(row.call_cpus));
  std::filesystem::create_directories(report_dir);
  // Both CPU baselines are read before the manager starts, so that the row is charged with its
  // start as well.
  const double cpu_before = children_cpu();
  const double harness_before = own_cpu();
  const auto manager =
      start_manager(options, report_dir, report_dir.string() + ".log", result.split.calls);
  if (!manager) return result;
  result.served = true;
  // Set before the threads below are made, since they inherit it.
  set_cpus(0, result.split.harness);

  const Clock start = monotonic_now();
  std::vector<Flooder> flooders(static_cast<std::size_t>(row.flooders));
  for (std::size_t i = 0; i < flooders.size(); ++i) {
    // The flood goes by i % 3 and reading by (i / 3) % 2: flooders 0 to 2 send the three floods
    // and read nothing, 3 to 5 send the same and take the trickle, 6 begins again. Six flooders
    // cover each combination once.
    flooders[i].flood = static_cast<int>(i % std::size(kFloods));
    const std::string_view request = kFloods[flooders[i].flood];
    while (flooders[i].chunk.size() < 4096) flooders[i].chunk += request;
    flooders[i].reads = (i / std::size(kFloods)) % 2 == 1;
  }
  std::thread flooding;
  if (!flooders.empty()) {
    const Clock end = start + std::chrono::duration_cast<Clock>(
                                  std::chrono::duration<double>(options.flood_seconds));
    flooding = std::thread([&flooders, &manager, end] { flood(flooders, manager->service, end); });
    // Half a second's start, so that the flood is under way when the ordinary callers connect.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }

  std::vector<Caller> callers(static_cast<std::size_t>(row.callers));
  for (Caller& caller : callers) caller.detector = std::make_unique<ArrivalDetector>(script);
  // Several reader threads, each with its share of the callers, so that one caller's reading
  // and emulating does not hold up the time another's frames are seen.
  const Clock give_up = monotonic_now() + std::chrono::seconds(120);
  // One reader for each harness processor, but at least 1 and at most 8.
  result.readers = static_cast<int>(std::clamp<std::size_t>(result.split.harness.size(), 1, 8));
  std::vector<std::thread> threads;
  for (int r = 0; r < result.readers; ++r) {
    threads.emplace_back([&callers, &manager, r, readers = result.readers, give_up] {
      std::vector<Caller*> mine;
      // Deals the callers out in turn: with 3 readers, reader 1 takes callers 1, 4, 7 and so on. A
      // caller belongs to one thread alone, so its state needs no lock.
      for (std::size_t i = static_cast<std::size_t>(r); i < callers.size();
           i += static_cast<std::size_t>(readers)) {
        mine.push_back(&callers[i]);
      }
      read_callers(mine, manager->service, give_up);
    });
  }
  for (std::thread& thread : threads) thread.join();
  // The flood runs to its own end even if the callers are done earlier, so with flooders the wall
  // time is at least flood_seconds.
  if (flooding.joinable()) flooding.join();
  const Clock end = monotonic_now();
  set_cpus(0, allowed);

  std::map<int, const Flooder*> flooder_port;
  for (const Flooder& f : flooders) {
    if (f.fd >= 0) flooder_port[f.port] = &f;
  }
  std::map<int, const CallReport*> by_port;
  for (const Caller& caller : callers) result.connected += caller.port != 0 ? 1 : 0;
  // Waits for one report from each connection that was begun, ordinary or flooding.
  const std::vector<CallReport> reports = stop_manager(
      *manager, report_dir, static_cast<std::size_t>(result.connected) + flooder_port.size());
  // Must come after stop_manager: until the manager has been reaped, its CPU is not in the
  // children's total.
  result.served_cpu_s = children_cpu() - cpu_before;
  result.harness_cpu_s = own_cpu() - harness_before;
  for (const CallReport& report : reports) {
    result.calls_cpu_s += report.user_s + report.system_s;
    // A report whose port is not a flooder's is counted as an ordinary call.
    const auto flooder = flooder_port.find(report.peer_port);
    const bool flooding = flooder != flooder_port.end();
    if (report.peak_rss_kib >= 0) {  // else the call could not be watched
      (flooding ? result.flooder_rss : result.rss)
          .push_back(static_cast<double>(report.peak_rss_kib));
    }
    if (flooding) {
      // Two slots a flood, silent first: flood 1 with a trickle is slot 3. print_table reads them
      // back as 2 * f and 2 * f + 1.
      long& peak = result.flooder_peak[static_cast<std::size_t>(flooder->second->flood * 2 +
                                                                (flooder->second->reads ? 1 : 0))];
      peak = std::max(peak, report.peak_rss_kib);
    }
    if (flooding) {
      ++result.flooder_ends[report.status];
    } else {
      // Points into `reports`, which is not changed and lives until the function returns.
      by_port[report.peer_port] = &report;
      result.exited_zero += report.status == 0 ? 1 : 0;
    }
  }
  std::vector<CallerSeen> seen;
  for (const Caller& caller : callers) {
    // Holds a pointer to the detector's log, so `callers` must outlive the call of load_figures.
    // exec_at stays empty where no report with an exec time was found.
    CallerSeen s{&caller.detector->log(), caller.connect_started, std::nullopt};
    const auto report = by_port.find(caller.port);
    if (report != by_port.end() && report->second->exec_ns > 0) {
      s.exec_at = Clock(report->second->exec_ns);
    }
    seen.push_back(s);
  }
  result.seen = load_figures(seen);
  result.wall_s = seconds(end - start);
  return result;
}

// Percentile 1.0 is the largest value. No values give "-", as with flooding calls in a row that
// has none.
std::string median_and_largest(const std::vector<double>& values) {
  if (values.empty()) return "-";
  char text[64];
  std::snprintf(text, sizeof text, "%.0f / %.0f", median(values), percentile(values, 1.0));
  return text;
}

std::string fixed(double v, int decimals) {
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  return text;
}

// Each line of the table is one figure and each column one row of the load, so the results are
// walked once for every figure.
void print_table(const StartCost& start, const std::vector<RowResult>& rows) {
  std::printf(
      "\nOne start, timed alone (%d calls one after another, each hung up at its first "
      "page): exec to the first page %.2f ms, CPU of the call %.2f ms (medians)\n",
      start.samples, start.exec_to_first_page_ms, start.cpu_ms);
  std::printf("\n| figure |");
  for (const RowResult& r : rows) std::printf(" %s |", r.row.name.c_str());
  std::printf("\n|---|");
  for (std::size_t i = 0; i < rows.size(); ++i) std::printf("---:|");
  std::printf("\n");
  // `value` must return a std::string: the temporary lives until printf returns, which keeps its
  // c_str() valid. It is not called for a column that was not served.
  const auto line = [&rows](const char* figure, auto value) {
    std::printf("| %s |", figure);
    for (const RowResult& r : rows) std::printf(" %s |", r.served ? value(r).c_str() : "-");
    std::printf("\n");
  };
  // The start is timed alone on the calls' processors of the first kind of column.
  line("one start alone, exec to first page / CPU of the call, ms (medians)",
       [&start](const RowResult& r) {
         // Filled in only for columns without flooders and with call_cpus 0, the split the starts
         // were timed on; blank elsewhere.
         return r.row.call_cpus != 0 || r.row.flooders != 0
                    ? std::string()
                    : fixed(start.exec_to_first_page_ms, 2) + " / " + fixed(start.cpu_ms, 2);
       });
  line("ordinary callers at once",
       [](const RowResult& r) { return std::to_string(r.row.callers); });
  line("flooding callers beside them",
       [](const RowResult& r) { return std::to_string(r.row.flooders); });
  line("processors of the calls / of the harness", [](const RowResult& r) {
    return cpu_list(r.split.calls) + " / " +
           (r.split.apart ? cpu_list(r.split.harness) : std::string("the same"));
  });
  line("calls that saw the picture, every frame and the credits", [](const RowResult& r) {
    return std::to_string(r.seen.complete) + " of " + std::to_string(r.row.callers);
  });
  line("ordinary calls that ended with status 0",
       [](const RowResult& r) { return std::to_string(r.exited_zero); });
  line("largest frame deviation, ms",
       [](const RowResult& r) { return fixed(r.seen.largest_deviation_ms, 2); });
  line("p99 of the frame deviation, ms",
       [](const RowResult& r) { return fixed(r.seen.p99_deviation_ms, 2); });
  line("callers with a frame more than 10 ms off",
       [](const RowResult& r) { return std::to_string(r.seen.callers_late); });
  line("largest offset of a caller (its median deviation, late > 0), ms",
       [](const RowResult& r) { return fixed(r.seen.largest_offset_ms, 2); });
  line("largest deviation around a caller's own offset, ms",
       [](const RowResult& r) { return fixed(r.seen.largest_jitter_ms, 2); });
  line("p99 of the deviation around a caller's own offset, ms",
       [](const RowResult& r) { return fixed(r.seen.p99_jitter_ms, 2); });
  line("largest show length error, %",
       [](const RowResult& r) { return fixed(r.seen.largest_length_error_pct, 3); });
  line("slowest connect to first page, ms",
       [](const RowResult& r) { return fixed(r.seen.slowest_first_page_ms, 1); });
  line("exec to first page, median / largest, ms", [](const RowResult& r) {
    return fixed(r.seen.median_exec_to_first_page_ms, 2) + " / " +
           fixed(r.seen.largest_exec_to_first_page_ms, 1);
  });
  line("peak RSS of an ordinary call (VmHWM), median / largest, KiB",
       [](const RowResult& r) { return median_and_largest(r.rss); });
  line("peak RSS of a flooding call (VmHWM), median / largest, KiB",
       [](const RowResult& r) { return median_and_largest(r.flooder_rss); });
  line("largest peak RSS of a flooding call by flood, reading nothing / a trickle, KiB",
       [](const RowResult& r) {
         std::string text;
         for (std::size_t f = 0; f < std::size(kFloods); ++f) {
           // -1 means that no peak was recorded for this flood and way of reading.
           const auto kib = [](long v) { return v < 0 ? std::string("-") : std::to_string(v); };
           text += std::string(f == 0 ? "" : "; ") + kFloodNames[f] + ": " +
                   kib(r.flooder_peak[2 * f]) + " / " + kib(r.flooder_peak[2 * f + 1]);
         }
         return r.row.flooders == 0 ? std::string("-") : text;
       });
  line("flooding calls' exit statuses (status x count)", [](const RowResult& r) {
    std::string text;
    for (const auto& [status, count] : r.flooder_ends) {
      // Five calls ended with 0 and one killed by signal 9 read "0 x 5, 137 x 1", as a signal is
      // reported as 128 plus its number.
      text += (text.empty() ? "" : ", ") + std::to_string(status) + " x " + std::to_string(count);
    }
    return text.empty() ? std::string("-") : text;
  });
  line("CPU of every served process (manager, wrappers, calls), s",
       [](const RowResult& r) { return fixed(r.served_cpu_s, 2); });
  line("  of which the calls, s", [](const RowResult& r) { return fixed(r.calls_cpu_s, 2); });
  // Relative to one processor, so it can pass 100: 45 s of CPU in a 30 s run is 150.0.
  line("CPU of every served process, % of one processor over the run",
       [](const RowResult& r) { return fixed(100.0 * r.served_cpu_s / r.wall_s, 1); });
  line("CPU of the callers' harness (reading, answering, emulating), s",
       [](const RowResult& r) { return fixed(r.harness_cpu_s, 2); });
  line("wall time of the run, s", [](const RowResult& r) { return fixed(r.wall_s, 1); });
}

}  // namespace

// The result tells only whether every row was served and every ordinary caller saw the complete
// show. Missed deviation or memory targets are printed but do not make it false.
bool run_callers(const CallersOptions& options, const ShowScript& script) {
  const std::filesystem::path work =
      std::filesystem::temp_directory_path() / ("bbs-ad-callers-" + std::to_string(getpid()));
  std::filesystem::create_directories(work);
  // A thousand callers are a thousand descriptors.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0) {
    // Raises the soft limit to the hard one, which needs no privilege. The 64 beyond the callers
    // leave room for epoll sets, logs and reports; 1000 callers and 6 flooders ask for 1070. A
    // shortage is only warned of, and the run goes on.
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
    int most = 0;
    for (const LoadRow& row : options.rows) most = std::max(most, row.callers + row.flooders);
    if (files.rlim_cur < static_cast<rlim_t>(most) + 64) {
      std::fprintf(stderr, "load table: %d callers need %d open files, %llu allowed (ulimit -Hn)\n",
                   most, most + 64, static_cast<unsigned long long>(files.rlim_cur));
    }
  }
  const std::vector<int> allowed = allowed_cpus();
  const CoreSplit split = split_cores(allowed, 0, options.harness_cpus);
  std::fprintf(stderr, "load table: %s\n",
               split.apart
                   ? ("the calls on processors " + cpu_list(split.calls) +
                      ", the callers' harness kept apart on " + cpu_list(split.harness))
                         .c_str()
                   : "too few processors to keep the callers' harness apart from the calls");
  // The starts are timed with the harness on its own processors, as in the rows; the full mask is
  // put back before the first row.
  set_cpus(0, split.harness);
  const StartCost start = time_starts(options, script, work, split.calls);
  set_cpus(0, allowed);
  std::vector<RowResult> results;
  bool all_complete = true;
  for (const LoadRow& row : options.rows) {
    std::fprintf(stderr, "load table: %s\n", row.name.c_str());
    results.push_back(play_row(options, script, row, work, allowed));
    const RowResult& r = results.back();
    all_complete = all_complete && r.served && r.seen.complete == row.callers;
  }
  print_table(start, results);

  std::printf("\nload targets:\n");
  for (const RowResult& r : results) {
    if (r.row.call_cpus != 0) continue;  // a row on few processors shows what it reaches
    const bool complete = r.served && r.seen.complete == r.row.callers;
    std::printf("  [%s] %s: every ordinary call complete, largest frame deviation < 10 ms\n",
                complete && r.seen.largest_deviation_ms < 10 ? "met" : "MISSED",
                r.row.name.c_str());
    // Skipped where no flooding call gave a peak, so that missing figures count neither as met nor
    // as missed.
    if (r.row.flooders > 0 && !r.flooder_rss.empty()) {
      std::printf("  [%s] %s: peak RSS of every flooding call < 4096 KiB\n",
                  percentile(r.flooder_rss, 1.0) < 4096 ? "met" : "MISSED", r.row.name.c_str());
    }
  }
  // The logs and reports go too; what remains of the run is the printed output.
  std::filesystem::remove_all(work);
  return all_complete;
}

}  // namespace bbs::bench
