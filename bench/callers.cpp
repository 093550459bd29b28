#include "callers.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <string_view>
#include <thread>
#include <vector>

#include "arrival.h"
#include "figures.h"
#include "show/pause.h"

namespace bbs::bench {
namespace {

constexpr char IAC = '\xff', SB = '\xfa', SE = '\xf0', WILL = '\xfb', WONT = '\xfc', DO = '\xfd',
               DONT = '\xfe';
constexpr char ECHO_ = 1, SGA = 3, BINARY = 0, TTYPE = 24, NAWS = 31;
// The callers' terminal type: xterm's family, as the arrival detector reads it.
constexpr std::string_view kCallerTerminalType = "xterm";

Clock monotonic_now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return Clock(static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec);
}

// One caller: its connection, the telnet command being read, and what it has seen.
struct Caller {
  int fd = -1;
  std::string command;  // from IAC on, while one is being read
  std::unique_ptr<ArrivalDetector> detector;
  bool typed = false;
  bool closed = false;
  Clock connected{};
};

void send_all(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
      return;
    }
  }
}

// Answers the server as a terminal that takes every offer and tells its type and 80 x 25.
void answer(Caller& caller, const std::string& command) {
  if (command.size() < 3) return;
  const char verb = command[1];
  const char option = command[2];
  std::string reply;
  if (verb == WILL) {
    reply = {IAC, option == ECHO_ || option == SGA || option == BINARY ? DO : DONT, option};
  } else if (verb == DO) {
    const bool wanted = option == BINARY || option == NAWS || option == TTYPE;
    reply = {IAC, wanted ? WILL : WONT, option};
    if (option == NAWS) reply += std::string{IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE};
  } else if (verb == SB && option == TTYPE) {
    reply =
        std::string{IAC, SB, TTYPE, 0} + std::string(kCallerTerminalType) + std::string{IAC, SE};
  }
  send_all(caller.fd, reply);
}

// The show's bytes of what came, the commands answered.
std::string take(Caller& caller, std::string_view bytes) {
  std::string data;
  for (const char c : bytes) {
    std::string& command = caller.command;
    if (command.empty()) {
      if (c == IAC) {
        command += c;
      } else {
        data += c;
      }
      continue;
    }
    command += c;
    const char verb = command[1];
    bool complete = false;
    if (command.size() == 2) {
      if (verb == IAC) {
        data += IAC;
        command.clear();
        continue;
      }
      complete = verb != SB && !(verb >= WILL && verb <= DONT);
    } else if (verb == SB) {
      complete = command.size() >= 5 && command[command.size() - 2] == IAC && command.back() == SE;
    } else {
      complete = true;
    }
    if (complete) {
      answer(caller, command);
      command.clear();
    }
  }
  return data;
}

struct CallReport {
  long max_rss_kib = 0;
  double cpu_s = 0;
  int status = -1;
};

std::vector<CallReport> read_reports(const std::filesystem::path& dir) {
  std::vector<CallReport> reports;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path());
    CallReport report;
    if (in >> report.max_rss_kib >> report.cpu_s >> report.status) reports.push_back(report);
  }
  return reports;
}

std::pair<std::string, int> random_address_and_port() {
  std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<int> octet(1, 254);
  std::uniform_int_distribution<int> port(20000, 59999);
  return {"127." + std::to_string(octet(random)) + "." + std::to_string(octet(random)) + "." +
              std::to_string(octet(random)),
          port(random)};
}

// Starts the socket manager; its pid, or -1. Its log goes to `log`.
pid_t serve(const CallersOptions& options, const std::filesystem::path& report_dir,
            const std::string& listen, const std::filesystem::path& log) {
  const pid_t manager = fork();
  if (manager != 0) return manager;
  const int null = open("/dev/null", O_RDWR);
  const int log_fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  dup2(null, 0);
  dup2(null, 1);
  dup2(log_fd, 2);
  if (chdir(options.art.c_str()) != 0) _exit(126);
  execlp("systemd-socket-activate", "systemd-socket-activate", "-l", listen.c_str(), "-a",
         "--inetd", options.bench_binary.c_str(), "--report-call", report_dir.c_str(),
         options.program.c_str(), "--telnet", static_cast<char*>(nullptr));
  _exit(127);
}

bool wait_for_listening(const std::filesystem::path& log, const std::string& listen,
                        pid_t manager) {
  for (int i = 0; i < 500; ++i) {
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    if (text.find("Listening on " + listen) != std::string::npos) return true;
    if (waitpid(manager, nullptr, WNOHANG) == manager) return false;
    usleep(10'000);
  }
  return false;
}

int connect_to(const std::string& address, int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  inet_pton(AF_INET, address.c_str(), &to.sin_addr);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Reads `callers` until every connection has closed (or `give_up`), timing what each sees and
// typing its Enter once its picture is complete.
void read_callers(const std::vector<Caller*>& callers, Clock give_up) {
  std::vector<char> buffer(1 << 16);
  for (;;) {
    std::vector<pollfd> pfds;
    std::vector<Caller*> open;
    for (Caller* caller : callers) {
      if (caller->closed) continue;
      pfds.push_back({caller->fd, POLLIN, 0});
      open.push_back(caller);
    }
    if (pfds.empty() || monotonic_now() > give_up) break;
    if (poll(pfds.data(), pfds.size(), 100) <= 0) continue;
    for (std::size_t i = 0; i < pfds.size(); ++i) {
      if (pfds[i].revents == 0) continue;
      Caller& caller = *open[i];
      const ssize_t n = recv(caller.fd, buffer.data(), buffer.size(), 0);
      const Clock at = monotonic_now();
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        caller.closed = true;
        close(caller.fd);
        caller.detector->finish();
        continue;
      }
      const std::string data =
          take(caller, std::string_view(buffer.data(), static_cast<std::size_t>(n)));
      caller.detector->feed(at, data);
      if (!caller.typed && caller.detector->picture_arrived()) {
        send_all(caller.fd, "\r");
        caller.typed = true;
      }
    }
  }
  for (Caller* caller : callers) {
    if (!caller->closed) {
      close(caller->fd);
      caller->closed = true;
      caller->detector->finish();
    }
  }
}

double seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

}  // namespace

int report_call(const std::filesystem::path& report_dir, char** argv) {
  const pid_t child = fork();
  if (child == 0) {
    execv(argv[0], argv);
    _exit(127);
  }
  close(0);
  close(1);
  int status = 0;
  rusage usage{};
  while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
  }
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  std::ofstream out(report_dir / std::to_string(child));
  out << usage.ru_maxrss << ' ' << seconds(usage.ru_utime) + seconds(usage.ru_stime) << ' ' << code
      << '\n';
  return code;
}

bool run_callers(const CallersOptions& options, const ShowScript& script) {
  const std::filesystem::path work =
      std::filesystem::temp_directory_path() / ("bbs-ad-callers-" + std::to_string(getpid()));
  const std::filesystem::path report_dir = work / "calls";
  std::filesystem::create_directories(report_dir);
  const std::filesystem::path log = work / "manager.log";

  std::string address;
  int port = 0;
  pid_t manager = -1;
  for (int attempt = 0; attempt < 20 && manager < 0; ++attempt) {
    std::tie(address, port) = random_address_and_port();
    const std::string listen = address + ":" + std::to_string(port);
    manager = serve(options, report_dir, listen, log);
    if (!wait_for_listening(log, listen, manager)) {
      kill(manager, SIGKILL);
      waitpid(manager, nullptr, 0);
      manager = -1;
    }
  }
  if (manager < 0) {
    std::fprintf(stderr, "systemd-socket-activate did not start\n");
    return false;
  }

  rusage before{};
  getrusage(RUSAGE_CHILDREN, &before);
  const Clock start = monotonic_now();
  std::vector<Caller> callers(static_cast<std::size_t>(options.callers));
  int connected = 0;
  for (Caller& caller : callers) {
    caller.fd = connect_to(address, port);
    caller.connected = monotonic_now();
    caller.detector = std::make_unique<ArrivalDetector>(script);
    if (caller.fd < 0) {
      caller.closed = true;
    } else {
      ++connected;
    }
  }
  // Several reader threads, each with its share of the callers, so that one caller's reading
  // and emulating does not hold up the time another's frames are seen.
  const Clock give_up = start + std::chrono::seconds(120);
  const unsigned readers = std::clamp(std::thread::hardware_concurrency() / 2, 1U, 8U);
  std::vector<std::thread> threads;
  for (unsigned r = 0; r < readers; ++r) {
    threads.emplace_back([&callers, r, readers, give_up] {
      std::vector<Caller*> mine;
      for (std::size_t i = r; i < callers.size(); i += readers) mine.push_back(&callers[i]);
      read_callers(mine, give_up);
    });
  }
  for (std::thread& thread : threads) thread.join();
  const Clock end = monotonic_now();
  // Every call has reported by the time its connection closed but for the write of its report.
  for (int i = 0; i < 200; ++i) {
    if (read_reports(report_dir).size() >= static_cast<std::size_t>(connected)) break;
    usleep(10'000);
  }
  // The manager has reaped every call (so their CPU counts in its children's) once it has logged
  // each one's end.
  for (int i = 0; i < 200; ++i) {
    std::ifstream in(log);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    int ended = 0;
    for (std::size_t at = text.find(" died with code "); at != std::string::npos;
         at = text.find(" died with code ", at + 1)) {
      ++ended;
    }
    if (ended >= connected) break;
    usleep(10'000);
  }
  kill(manager, SIGTERM);
  waitpid(manager, nullptr, 0);
  rusage after{};
  getrusage(RUSAGE_CHILDREN, &after);
  const std::vector<CallReport> reports = read_reports(report_dir);

  // What every caller saw.
  const double nominal_s = static_cast<double>(kShowSteps * kStepDuration.count()) / 1e9;
  int complete = 0;
  int all_frames = 0;
  double largest_deviation = 0;
  double largest_length_error = 0;
  double slowest_first_page_ms = 0;
  std::vector<double> all_deviations;
  double largest_jitter = 0;  // a frame's distance from its caller's median deviation
  int callers_late = 0;       // callers with a frame more than 10 ms off its time
  for (const Caller& caller : callers) {
    const ArrivalLog& arrivals = caller.detector->log();
    int frames = 0;
    double largest_here = 0;
    std::vector<double> deviations_here;
    for (const auto& d : frame_deviations_ms(arrivals)) {
      if (!d) continue;
      ++frames;
      largest_here = std::max(largest_here, std::abs(*d));
      all_deviations.push_back(std::abs(*d));
      deviations_here.push_back(*d);
    }
    const double centre = deviations_here.empty() ? 0 : median(deviations_here);
    for (const double d : deviations_here) {
      largest_jitter = std::max(largest_jitter, std::abs(d - centre));
    }
    largest_deviation = std::max(largest_deviation, largest_here);
    callers_late += largest_here > 10.0 ? 1 : 0;
    const bool every_frame = frames == static_cast<int>(arrivals.frames.size());
    all_frames += every_frame ? 1 : 0;
    if (arrivals.picture && arrivals.credits && every_frame) ++complete;
    if (arrivals.picture && arrivals.credits) {
      const double length =
          static_cast<double>((*arrivals.credits - *arrivals.picture).count()) / 1e9;
      largest_length_error =
          std::max(largest_length_error, std::abs(100.0 * (length - nominal_s) / nominal_s));
    }
    if (arrivals.picture) {
      slowest_first_page_ms =
          std::max(slowest_first_page_ms,
                   static_cast<double>((*arrivals.picture - caller.connected).count()) / 1e6);
    }
  }
  long largest_rss = 0;
  double calls_cpu = 0;
  int exited_zero = 0;
  std::vector<double> rss;
  for (const CallReport& report : reports) {
    largest_rss = std::max(largest_rss, report.max_rss_kib);
    rss.push_back(static_cast<double>(report.max_rss_kib));
    calls_cpu += report.cpu_s;
    exited_zero += report.status == 0 ? 1 : 0;
  }
  const double all_cpu = seconds(after.ru_utime) + seconds(after.ru_stime) -
                         seconds(before.ru_utime) - seconds(before.ru_stime);
  const double wall_s = static_cast<double>((end - start).count()) / 1e9;

  std::printf("\n%d callers at once on loopback, served by systemd-socket-activate\n\n",
              options.callers);
  std::printf("| figure | value | target |\n|---|---:|---|\n");
  std::printf("| calls connected | %d |  |\n", connected);
  std::printf("| calls that saw the picture, every frame and the credits | %d | all %d |\n",
              complete, options.callers);
  std::printf("| calls that ended with status 0 | %d |  |\n", exited_zero);
  std::printf("| peak RSS per call, median / largest, KiB | %.0f / %ld | under 4096 |\n",
              median(rss), largest_rss);
  std::printf("| CPU of the calls, total, s | %.3f |  |\n", calls_cpu);
  std::printf("| CPU of every served process (manager, wrappers, calls), s | %.3f |  |\n", all_cpu);
  std::printf("| CPU share of one core over the run, %% | %.2f |  |\n", 100.0 * all_cpu / wall_s);
  std::printf("| largest frame deviation across callers, ms | %.3f | under 10 |\n",
              largest_deviation);
  std::printf("| frame deviation over all frames of all callers, p99 |d|, ms | %.3f |  |\n",
              percentile(all_deviations, 0.99));
  std::printf("| callers with a frame more than 10 ms off | %d |  |\n", callers_late);
  std::printf("| largest frame jitter around its caller's median deviation, ms | %.3f |  |\n",
              largest_jitter);
  std::printf("| largest show length error across callers, %% | %.3f | within 0.5 |\n",
              largest_length_error);
  std::printf("| slowest connect to first page, ms | %.1f |  |\n", slowest_first_page_ms);
  std::printf("| wall time of the run, s | %.2f |  |\n", wall_s);
  std::filesystem::remove_all(work);
  return complete == options.callers;
}

}  // namespace bbs::bench
