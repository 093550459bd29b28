// bbs-ad-bench: plays the whole show under a pseudo-terminal for each contender, several runs
// each in alternating order, and prints their figures side by side with the median of the runs.
//
//   bbs-ad-bench [--runs N] [--colour truecolor|256|16] [--art DIR] [--csv FILE] [--plot FILE]
//                [--callers N] [--flooders N] [--flood-seconds S] [--harness-cpus N]
//                [--starts N] [--no-slow-link] [--only-starts] [--only-slow-link]
//                [--only-callers] [--only-pages]
//
// First the table of pages, which plays nothing: the bytes of the first page, the credits page
// and the whole show in every family, as the program's renderer makes them, against the lower
// bound of each by the benchmark's own model (page_bytes.h).
//
// Then the start alone: N starts (40 by default) of bbs-ad, of bbs-ad playing an ad whose picture
// is the shipped one exported as an .ANS, of the floor and of the floor linked as
// bbs-ad is, each stopped as soon as its picture has shown. Then the load table (callers.h): N
// callers at once over telnet (1000 by default, 0 for no table), on the processors the harness
// leaves and on 2; and up to 100 beside N flooding callers (50 by default) that flood for S seconds
// (20). The callers' harness keeps to N processors of its own (a third by default) where there are
// 6 or more. Between the start table and the load table, the slow-link table (slow_link.h):
// the show over telnet to a fast caller, with --baud 33600, 9600 and 2400, and to a caller behind
// a relay that reads at 2400 bps, side by side (about 80 s; --no-slow-link for none).
//
// Each contender runs under the measuring wrapper (measured_run.cpp), which reports its own CPU,
// wake-ups, peak memory and the time of its exec. Its output is read from the terminal's master
// side by a thread that only reads, every read timestamped on the monotonic clock, and fed to an
// emulated terminal that times what shows. Enter is typed as soon as the picture is complete, well
// ahead of the prompt.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "arrival.h"
#include "art/ans_export.h"
#include "art/art_page.h"
#include "call_report.h"
#include "callers.h"
#include "figures.h"
#include "page_bytes.h"
#include "presenter.h"
#include "render/screen_output.h"
#include "show/marquee.h"
#include "slow_link.h"

namespace bbs::bench {
namespace {

struct Contender {
  std::string name;
  std::vector<std::string> argv;
};

// The contender of the start table that plays an ad read from an .ANS file.
constexpr std::string_view kAnsAdContender = "bbs-ad .ANS ad";

// Keys the benchmark types during a show: the Enter that answers the prompt.
constexpr int kKeysTyped = 1;

struct Options {
  int runs = 3;
  ColourMode mode = ColourMode::truecolor;
  std::filesystem::path art = BBS_AD_SOURCE_DIR "/art";
  std::string csv;
  std::string plot;
  std::chrono::seconds timeout{90};
  int callers = 1000;
  int flooders = 50;
  double flood_seconds = 20;
  int harness_cpus = 0;
  bool only_callers = false;
  bool only_starts = false;
  bool only_pages = false;
  bool only_slow_link = false;
  bool slow_link = true;
  int starts = 40;  // of each contender in the table of the start alone
};

// Everything measured in one run of one contender.
struct Run {
  bool completed = false;  // ended by itself, with the credits shown
  std::string failure;
  ArrivalLog log;
  double wall_s = 0;
  double cpu_s = 0;
  double user_s = 0;
  double system_s = 0;
  long wakeups = 0;  // voluntary context switches: each sleep, blocking read or wait for room
  long max_rss_kib = 0;
  double first_page_ms = NAN;
};

// The figures of a run, by name, in table order.
using Figures = std::vector<std::pair<std::string, double>>;

const char* mode_name(ColourMode mode) {
  switch (mode) {
    case ColourMode::truecolor:
      return "truecolor";
    case ColourMode::palette256:
      return "256";
    case ColourMode::ansi16:
      return "16";
  }
  return "?";
}

// Reads of the terminal's master side, each with the time it was read, handed from the thread
// that reads to the one that emulates.
struct TimedRead {
  Clock at{};
  std::string bytes;
};

struct TimedReads {
  std::mutex mutex;
  std::condition_variable arrived;
  std::vector<TimedRead> queue;
  bool ended = false;  // the contender's side has closed (or the contender was killed)
};

void drain_master(int master, TimedReads& reads) {
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t n = read(master, buffer.data(), buffer.size());
    const Clock at = monotonic_now();
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EIO: the contender's side is closed
    const std::lock_guard lock(reads.mutex);
    reads.queue.push_back(TimedRead{at, std::string(buffer.data(), static_cast<std::size_t>(n))});
    reads.arrived.notify_one();
  }
  const std::lock_guard lock(reads.mutex);
  reads.ended = true;
  reads.arrived.notify_one();
}

[[noreturn]] void exec_child(int slave, const Contender& contender, const Options& options,
                             const std::filesystem::path& report_dir) {
  setsid();
  ioctl(slave, TIOCSCTTY, 0);
  dup2(slave, STDIN_FILENO);
  dup2(slave, STDOUT_FILENO);
  dup2(slave, STDERR_FILENO);
  if (slave > STDERR_FILENO) close(slave);
  if (chdir(options.art.c_str()) != 0) _exit(126);
  setenv("LC_ALL", "C.UTF-8", 1);
  setenv("TERM", options.mode == ColourMode::ansi16 ? "xterm" : "xterm-256color", 1);
  if (options.mode == ColourMode::truecolor) {
    setenv("COLORTERM", "truecolor", 1);
  } else {
    unsetenv("COLORTERM");
  }
  std::vector<char*> argv = {const_cast<char*>(MEASURED_RUN),
                             const_cast<char*>(report_dir.c_str())};
  for (const std::string& arg : contender.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

// The contender the measuring wrapper `wrapper` runs: its only child.
pid_t contender_of(pid_t wrapper) {
  std::ifstream children("/proc/" + std::to_string(wrapper) + "/task/" + std::to_string(wrapper) +
                         "/children");
  pid_t pid = 0;
  return children >> pid ? pid : 0;
}

// Plays the show for `contender`, or with `to_picture`, only up to its picture: the contender is
// then sent SIGTERM, and the wrapper still reports on it.
Run play(const Contender& contender, const ShowScript& script, const Options& options,
         bool to_picture = false) {
  Run run;
  int master = -1;
  int slave = -1;
  winsize size{};
  size.ws_row = kRows;
  size.ws_col = kColumns;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
    run.failure = std::string("openpty: ") + std::strerror(errno);
    return run;
  }
  ArrivalDetector detector(script);
  const std::filesystem::path report_dir =
      std::filesystem::temp_directory_path() / ("bbs-ad-bench-run-" + std::to_string(getpid()));
  std::filesystem::remove_all(report_dir);
  std::filesystem::create_directories(report_dir);
  const Clock start = monotonic_now();
  const pid_t child = fork();
  if (child == 0) {
    close(master);
    exec_child(slave, contender, options, report_dir);
  }
  close(slave);
  // The master side is drained by a thread of its own that only reads and timestamps, so that a
  // read is timed when the bytes could be read, not after the emulation of the bytes before it:
  // the pseudo-terminal hands a long update over a few KiB at a time, and the writer waits on
  // each hand-over.
  TimedReads reads;
  std::thread reader([&] { drain_master(master, reads); });
  bool typed = false;
  bool stopped = false;
  bool timed_out = false;
  for (;;) {
    std::vector<TimedRead> taken;
    bool ended = false;
    {
      std::unique_lock lock(reads.mutex);
      reads.arrived.wait_for(lock, std::chrono::milliseconds(100),
                             [&] { return !reads.queue.empty() || reads.ended; });
      taken.swap(reads.queue);
      ended = reads.ended;
    }
    for (const TimedRead& read : taken) {
      detector.feed(read.at, read.bytes);
      if (to_picture && !stopped && detector.picture_arrived()) {
        const pid_t shown = contender_of(child);
        stopped = shown > 0 && kill(shown, SIGTERM) == 0;
      } else if (!to_picture && !typed && detector.picture_arrived()) {
        typed = write(master, "\r", 1) == 1;
      }
    }
    if (ended) break;
    if (monotonic_now() - start > options.timeout) {
      kill(-child, SIGKILL);  // the wrapper and the contender: a session of their own
      timed_out = true;
      break;
    }
  }
  reader.join();
  detector.finish();
  int status = 0;
  waitpid(child, &status, 0);
  const Clock end = monotonic_now();
  close(master);
  const std::vector<CallReport> reports = read_reports(report_dir);
  std::filesystem::remove_all(report_dir);

  run.log = detector.log();
  run.wall_s = static_cast<double>((end - start).count()) / 1e9;
  if (!reports.empty()) {
    const CallReport& report = reports.front();
    run.user_s = report.user_s;
    run.system_s = report.system_s;
    run.cpu_s = run.user_s + run.system_s;
    run.wakeups = report.voluntary_switches;
    run.max_rss_kib = report.peak_rss_kib;
    if (run.log.picture && report.exec_ns > 0) {
      run.first_page_ms = static_cast<double>(run.log.picture->count() - report.exec_ns) / 1e6;
    }
  }
  if (timed_out) {
    run.failure = "timed out";
  } else if (to_picture) {
    run.completed = stopped && !reports.empty() && !std::isnan(run.first_page_ms);
    if (!run.completed) run.failure = "not stopped at its picture";
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    run.failure = "ended with status " + std::to_string(status);
  } else if (reports.empty()) {
    run.failure = "the measuring wrapper wrote no report";
  } else if (!run.log.picture) {
    run.failure = "the picture never showed complete";
  } else if (!run.log.credits) {
    run.failure = "the credits never showed";
  } else {
    run.completed = true;
  }
  return run;
}

Figures figures_of(const Run& run) {
  Figures f;
  const ArrivalLog& log = run.log;
  const FrameBytes bytes = scroll_frame_bytes(log.frame_bytes);
  std::vector<double> deviations;
  std::vector<double> magnitudes;
  for (const auto& d : frame_deviations_ms(log)) {
    if (!d) continue;
    deviations.push_back(*d);
    magnitudes.push_back(std::abs(*d));
  }
  const double nominal_s = static_cast<double>(kShowSteps * kStepDuration.count()) / 1e9;
  double show_s = NAN;
  if (log.picture && log.credits) {
    show_s = static_cast<double>((*log.credits - *log.picture).count()) / 1e9;
  }
  f.emplace_back("bytes, whole show", static_cast<double>(log.total_bytes));
  f.emplace_back("bytes/scroll frame, median", bytes.median);
  f.emplace_back("bytes/scroll frame, max", bytes.largest);
  f.emplace_back("CPU time (user+sys), s", run.cpu_s);
  f.emplace_back("  of which user, s", run.user_s);
  f.emplace_back("  of which system, s", run.system_s);
  f.emplace_back("CPU share of wall, %", 100.0 * run.cpu_s / run.wall_s);
  f.emplace_back("voluntary context switches", static_cast<double>(run.wakeups));
  f.emplace_back("frames seen (of 207)", static_cast<double>(deviations.size()));
  f.emplace_back("frame deviation, median, ms", median(deviations));
  f.emplace_back("frame deviation, p95 |d|, ms", percentile(magnitudes, 0.95));
  f.emplace_back("frame deviation, max |d|, ms", percentile(magnitudes, 1.0));
  f.emplace_back("show length, s (nominal 17.840)", show_s);
  f.emplace_back("show length error, %", 100.0 * (show_s - nominal_s) / nominal_s);
  f.emplace_back("exec to first page, ms", run.first_page_ms);
  f.emplace_back("peak RSS (VmHWM), KiB",
                 run.max_rss_kib < 0 ? NAN : static_cast<double>(run.max_rss_kib));
  f.emplace_back("wall time, s", run.wall_s);
  return f;
}

std::string format_value(double v) {
  if (std::isnan(v)) return "-";
  char text[32];
  if (std::abs(v) >= 1000 || v == std::floor(v)) {
    std::snprintf(text, sizeof text, "%.0f", v);
  } else if (std::abs(v) >= 10) {
    std::snprintf(text, sizeof text, "%.1f", v);
  } else {
    std::snprintf(text, sizeof text, "%.3f", v);
  }
  return text;
}

void print_table(const std::vector<Contender>& contenders,
                 const std::vector<std::vector<Figures>>& results,
                 const std::vector<std::vector<double>>& bound_columns) {
  std::printf("| figure (median of runs) |");
  for (const Contender& c : contenders) std::printf(" %s |", c.name.c_str());
  std::printf(" lower bound | strict bound |\n|---|");
  for (std::size_t i = 0; i < contenders.size() + bound_columns.size(); ++i) std::printf("---:|");
  std::printf("\n");
  const std::size_t rows = results.front().front().size();
  for (std::size_t row = 0; row < rows; ++row) {
    std::printf("| %s |", results.front().front()[row].first.c_str());
    for (const auto& runs : results) {
      std::vector<double> values;
      for (const Figures& f : runs) {
        if (!std::isnan(f[row].second)) values.push_back(f[row].second);
      }
      std::printf(" %s |", format_value(median(values)).c_str());
    }
    for (const auto& column : bound_columns) {
      std::printf(" %s |", row < column.size() ? format_value(column[row]).c_str() : "");
    }
    std::printf("\n");
  }
}

// Each contender's figure over bbs-ad's in the same run, the median of those ratios.
void print_ratios(const std::vector<Contender>& contenders,
                  const std::vector<std::vector<Figures>>& results) {
  const std::vector<std::string> names = {"bytes, whole show", "bytes/scroll frame, median",
                                          "CPU time (user+sys), s"};
  std::printf("\n| ratio to bbs-ad in the same run (median) |");
  for (std::size_t c = 1; c < contenders.size(); ++c)
    std::printf(" %s |", contenders[c].name.c_str());
  std::printf("\n|---|");
  for (std::size_t c = 1; c < contenders.size(); ++c) std::printf("---:|");
  std::printf("\n");
  for (const std::string& name : names) {
    std::printf("| %s |", name.c_str());
    for (std::size_t c = 1; c < contenders.size(); ++c) {
      std::vector<double> ratios;
      for (std::size_t r = 0; r < results[c].size(); ++r) {
        double ours = NAN;
        double theirs = NAN;
        for (const auto& [n, v] : results[0][r]) {
          if (n == name) ours = v;
        }
        for (const auto& [n, v] : results[c][r]) {
          if (n == name) theirs = v;
        }
        if (!std::isnan(ours) && !std::isnan(theirs) && ours > 0) ratios.push_back(theirs / ours);
      }
      std::printf(" %s |", format_value(median(ratios)).c_str());
    }
    std::printf("\n");
  }
}

double median_figure(const std::vector<Figures>& runs, const std::string& name) {
  std::vector<double> values;
  for (const Figures& f : runs) {
    for (const auto& [n, v] : f) {
      if (n == name && !std::isnan(v)) values.push_back(v);
    }
  }
  return median(values);
}

// The sleeps a show needs at the least: one a pause, and one for each key typed (the Enter).
int pauses_and_keys(const ShowScript& script) {
  int pauses = 0;
  for (const ShowUpdate& update : script.updates) pauses += update.pause_steps > 0 ? 1 : 0;
  return pauses + kKeysTyped;
}

void print_targets(const std::vector<Figures>& ours, const std::vector<Figures>& curses,
                   const std::vector<Figures>& floor, const std::vector<Figures>& watching_floor,
                   double bound_median, double bound_max, int wakeups_needed) {
  struct Target {
    std::string what;
    bool met;
  };
  const double median_bytes = median_figure(ours, "bytes/scroll frame, median");
  const double max_bytes = median_figure(ours, "bytes/scroll frame, max");
  const std::vector<Target> targets = {
      {"bytes per scroll frame <= ncurses (median and max)",
       median_bytes <= median_figure(curses, "bytes/scroll frame, median") &&
           max_bytes <= median_figure(curses, "bytes/scroll frame, max")},
      {"bytes per scroll frame <= 1.25 x lower bound (median and max)",
       median_bytes <= 1.25 * bound_median && max_bytes <= 1.25 * bound_max},
      {"CPU time <= ncurses and < 0.1 % of wall time",
       median_figure(ours, "CPU time (user+sys), s") <=
               median_figure(curses, "CPU time (user+sys), s") &&
           median_figure(ours, "CPU share of wall, %") < 0.1},
      {"voluntary context switches within 10 % of pauses + keys typed (" +
           std::to_string(wakeups_needed) + ")",
       std::abs(median_figure(ours, "voluntary context switches") - wakeups_needed) <=
           0.1 * wakeups_needed},
      {"largest frame deviation < 5 ms", median_figure(ours, "frame deviation, max |d|, ms") < 5},
      {"show length within 0.5 % of nominal",
       std::abs(median_figure(ours, "show length error, %")) <= 0.5},
      {"first page within 10 ms of exec", median_figure(ours, "exec to first page, ms") <= 10},
      {"peak RSS < 4 MiB", median_figure(ours, "peak RSS (VmHWM), KiB") < 4096},
  };
  std::printf("\nbbs-ad targets:\n");
  for (const Target& t : targets)
    std::printf("  [%s] %s\n", t.met ? "met" : "MISSED", t.what.c_str());
  const double floor_cpu = median_figure(floor, "CPU time (user+sys), s");
  std::printf(
      "  CPU time of the floor (its writes and sleeps alone): %.3f s, %.3f %% of wall; "
      "bbs-ad %.2f x that\n",
      floor_cpu, median_figure(floor, "CPU share of wall, %"),
      median_figure(ours, "CPU time (user+sys), s") / floor_cpu);
  const double watching_cpu = median_figure(watching_floor, "CPU time (user+sys), s");
  std::printf(
      "  CPU time of the floor that watches the keys as the show does: %.3f s; bbs-ad %.2f x "
      "that\n",
      watching_cpu, median_figure(ours, "CPU time (user+sys), s") / watching_cpu);
}

// The start alone: exec to the first page over many starts of each contender, in alternating
// order, each stopped by SIGTERM as soon as its picture has shown.
void print_starts(const std::vector<Contender>& contenders, const ShowScript& script,
                  const Options& options) {
  std::vector<std::vector<double>> first_page(contenders.size());
  std::vector<std::vector<double>> cpu_ms(contenders.size());
  int failed = 0;
  for (int r = 0; r < options.starts; ++r) {
    for (std::size_t i = 0; i < contenders.size(); ++i) {
      const std::size_t c = (i + static_cast<std::size_t>(r)) % contenders.size();
      const Run run = play(contenders[c], script, options, true);
      if (!run.completed) {
        ++failed;
        continue;
      }
      first_page[c].push_back(run.first_page_ms);
      cpu_ms[c].push_back(1000 * run.cpu_s);
    }
  }
  std::printf("\n| the start alone, %d starts each, alternating |", options.starts);
  for (const Contender& c : contenders) std::printf(" %s |", c.name.c_str());
  std::printf("\n|---|");
  for (std::size_t c = 0; c < contenders.size(); ++c) std::printf("---:|");
  std::printf("\n");
  const auto row = [&](const char* name, const std::vector<std::vector<double>>& values, double q) {
    std::printf("| %s |", name);
    for (const auto& v : values) std::printf(" %s |", format_value(percentile(v, q)).c_str());
    std::printf("\n");
  };
  row("exec to first page, median, ms", first_page, 0.5);
  row("exec to first page, p10, ms", first_page, 0.1);
  row("exec to first page, p90, ms", first_page, 0.9);
  row("CPU, exec to the end at the picture, median, ms", cpu_ms, 0.5);
  if (failed > 0) std::printf("(%d starts not stopped at their picture, left out)\n", failed);
  std::printf("\n  [%s] first page within 1.5 ms of exec, median of the starts alone\n",
              percentile(first_page.front(), 0.5) <= 1.5 ? "met" : "MISSED");
  for (std::size_t c = 0; c < contenders.size(); ++c) {
    if (contenders[c].name != kAnsAdContender) continue;
    const double built_in = percentile(first_page.front(), 0.5);
    const double ans_ad = percentile(first_page[c], 0.5);
    std::printf(
        "  [%s] the first page of an .ANS ad within 10 %% of the built-in ad's, median of the "
        "starts alone: %.3f ms against %.3f ms\n",
        ans_ad <= built_in * 1.10 ? "met" : "MISSED", ans_ad, built_in);
  }
}

// An ad file whose picture is the shipped one exported as an .ANS, everything else the built-in
// ad's, in `folder`: the same first page, read from art at the start.
std::filesystem::path write_ans_ad(const bbs::VideoBuffer& picture,
                                   const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  bbs::ArtPage art;
  art.cells = picture;
  std::ofstream(folder / "board.ans", std::ios::binary) << bbs::export_ans(art, "bbs-ad bench");
  std::ofstream(folder / "board.toml") << "picture = \"board.ans\"\n";
  return folder / "board.toml";
}

void write_csv(const std::string& path, const std::vector<Contender>& contenders,
               const std::vector<Run>& last_runs, const std::vector<long long>& frame_bounds) {
  std::ofstream out(path);
  out << "frame,lower bound";
  for (const Contender& c : contenders) out << ",bytes " << c.name << ",deviation " << c.name;
  out << '\n';
  std::vector<std::vector<std::optional<double>>> deviations;
  for (const Run& run : last_runs) deviations.push_back(frame_deviations_ms(run.log));
  for (int k = 1; k <= kMarqueeFrameCount; ++k) {
    const auto i = static_cast<std::size_t>(k - 1);
    out << k << ',' << frame_bounds[i];
    for (std::size_t c = 0; c < contenders.size(); ++c) {
      out << ',' << last_runs[c].log.frame_bytes[i] << ',';
      if (deviations[c][i]) out << *deviations[c][i];
    }
    out << '\n';
  }
}

// The show's updates as the program's renderer makes them, with the take-over bytes before the
// first and the give-back bytes after the last, for the floor presenter to play ready-made.
bool write_ready_updates(const std::filesystem::path& path, const ShowScript& script,
                         ColourMode mode) {
  std::ofstream out(path, std::ios::binary);
  TerminalShown shown;
  for (std::size_t i = 0; i < script.updates.size(); ++i) {
    const ShowUpdate& update = script.updates[i];
    std::string bytes =
        i == 0 ? std::string(take_over_sequence(TerminalFamily::xterm)) : std::string();
    render_update(shown, screen_request(update), TerminalProfile{.colours = mode}, bytes);
    if (i + 1 == script.updates.size()) bytes += give_back_sequence(TerminalFamily::xterm, 3, 1);
    const std::uint64_t size = bytes.size();
    const std::int64_t steps = update.pause_steps;
    const std::uint8_t reads_line = update.reads_line ? 1 : 0;
    out.write(reinterpret_cast<const char*>(&size), sizeof size);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.write(reinterpret_cast<const char*>(&steps), sizeof steps);
    out.write(reinterpret_cast<const char*>(&reads_line), sizeof reads_line);
  }
  return static_cast<bool>(out);
}

// The table of pages: each family's bytes against its lower bound.
void print_pages(const ShowScript& script) {
  std::printf("Pages in every family, bytes against the lower bound (x the bound):\n\n");
  std::printf("| family | first page | credits page | whole show | largest scroll frame |\n");
  std::printf("|---|---:|---:|---:|---:|\n");
  const auto ratio = [](long long bytes, long long bound) {
    return bound > 0 ? static_cast<double>(bytes) / static_cast<double>(bound) : 0.0;
  };
  for (const PageBytes& row : page_bytes_by_family(script)) {
    std::printf("| %s | %lld / %lld (%.3f) | %lld / %lld (%.3f) | %lld / %lld (%.3f) | %lld |\n",
                row.family.c_str(), row.first_page, row.first_page_bound,
                ratio(row.first_page, row.first_page_bound), row.credits, row.credits_bound,
                ratio(row.credits, row.credits_bound), row.show, row.show_bound,
                ratio(row.show, row.show_bound), row.largest_scroll_frame);
  }
  std::printf("\n");
}

// The load table's columns: the callers at once on the processors the harness leaves them and
// on two, and up to 100 of them beside the flooding callers.
CallersOptions load_table(const Options& options) {
  CallersOptions table;
  table.flood_seconds = options.flood_seconds;
  table.harness_cpus = options.harness_cpus;
  table.art = options.art;
  table.measured_run = MEASURED_RUN;
  table.program = BBS_AD_BINARY;
  const int n = options.callers;
  if (n == 0) return table;
  table.rows.push_back({std::to_string(n) + " at once", n, 0, 0});
  table.rows.push_back({std::to_string(n) + " at once on 2 processors", n, 0, 2});
  if (options.flooders > 0) {
    const int beside = std::min(n, 100);
    table.rows.push_back(
        {std::to_string(beside) + " beside " + std::to_string(options.flooders) + " flooding",
         beside, options.flooders, 0});
  }
  return table;
}

bool parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--runs" && has_value) {
      options.runs = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--colour" && has_value) {
      const std::string mode = argv[++i];
      if (mode == "truecolor") {
        options.mode = ColourMode::truecolor;
      } else if (mode == "256") {
        options.mode = ColourMode::palette256;
      } else if (mode == "16") {
        options.mode = ColourMode::ansi16;
      } else {
        return false;
      }
    } else if (arg == "--art" && has_value) {
      options.art = argv[++i];
    } else if (arg == "--csv" && has_value) {
      options.csv = argv[++i];
    } else if (arg == "--plot" && has_value) {
      options.plot = argv[++i];
    } else if (arg == "--callers" && has_value) {
      options.callers = std::max(0, std::atoi(argv[++i]));
    } else if (arg == "--flooders" && has_value) {
      options.flooders = std::max(0, std::atoi(argv[++i]));
    } else if (arg == "--flood-seconds" && has_value) {
      options.flood_seconds = std::clamp(std::atof(argv[++i]), 1.0, 60.0);
    } else if (arg == "--harness-cpus" && has_value) {
      options.harness_cpus = std::max(0, std::atoi(argv[++i]));
    } else if (arg == "--starts" && has_value) {
      options.starts = std::max(0, std::atoi(argv[++i]));
    } else if (arg == "--only-starts") {
      options.only_starts = true;
    } else if (arg == "--only-slow-link") {
      options.only_slow_link = true;
    } else if (arg == "--no-slow-link") {
      options.slow_link = false;
    } else if (arg == "--only-pages") {
      options.only_pages = true;
    } else if (arg == "--only-callers") {
      options.only_callers = true;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace
}  // namespace bbs::bench

int main(int argc, char** argv) {
  using namespace bbs::bench;
  Options options;
  if (!parse(argc, argv, options)) {
    std::fprintf(
        stderr,
        "usage: %s [--runs N] [--colour truecolor|256|16] [--art DIR] [--csv FILE] "
        "[--plot FILE] [--callers N] [--flooders N] [--flood-seconds S] "
        "[--harness-cpus N] [--starts N] [--no-slow-link] [--only-starts] [--only-slow-link] "
        "[--only-callers] [--only-pages]\n",
        argv[0]);
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  const auto picture = read_picture(options.art / kPictureFile);
  if (!picture) {
    std::fprintf(stderr, "cannot read %s\n", (options.art / kPictureFile).c_str());
    return 1;
  }
  options.art = std::filesystem::absolute(options.art);
  const ShowScript script = build_show_script(*picture);
  print_pages(script);
  if (options.only_pages) return 0;
  if (options.only_slow_link) return run_slow_link(BBS_AD_BINARY, options.art, script) ? 0 : 1;
  const CallersOptions callers = load_table(options);
  if (options.only_callers) return run_callers(callers, script) ? 0 : 1;

  const std::filesystem::path floor_updates =
      std::filesystem::temp_directory_path() /
      ("bbs-ad-bench-updates-" + std::to_string(getpid()) + ".bin");
  if (!write_ready_updates(floor_updates, script, options.mode)) {
    std::fprintf(stderr, "cannot write %s\n", floor_updates.c_str());
    return 1;
  }
  const std::filesystem::path ans_ad_folder =
      std::filesystem::temp_directory_path() / ("bbs-ad-bench-ad-" + std::to_string(getpid()));
  const std::filesystem::path ans_ad = write_ans_ad(*picture, ans_ad_folder);
  const std::vector<Contender> starting = {
      {"bbs-ad", {BBS_AD_BINARY}},
      {std::string(kAnsAdContender), {BBS_AD_BINARY, "--ad", ans_ad.string()}},
      {"floor", {FLOOR_PRESENTER, floor_updates.string()}},
      {"floor linked as bbs-ad", {FLOOR_PRESENTER_LINKED, floor_updates.string()}},
  };
  if (options.only_starts) {
    print_starts(starting, script, options);
    std::filesystem::remove(floor_updates);
    std::filesystem::remove_all(ans_ad_folder);
    return 0;
  }
  const std::vector<Contender> contenders = {
      {"bbs-ad", {BBS_AD_BINARY}},
      {"ncurses", {NCURSES_PRESENTER}},
      {"naive", {NAIVE_PRESENTER}},
      {"naive busy", {NAIVE_PRESENTER, "--busy"}},
      {"floor", {FLOOR_PRESENTER, floor_updates.string()}},
      {"floor watching keys", {FLOOR_PRESENTER, floor_updates.string(), "--watch-keys"}},
  };

  const UpdateBounds bounds = script_lower_bounds(script, options.mode);
  std::vector<long long> frame_bounds;
  std::vector<long long> strict_frame_bounds;
  for (int k = 1; k <= bbs::kMarqueeFrameCount; ++k) {
    const std::size_t i = script.frame_index[static_cast<std::size_t>(k - 1)];
    frame_bounds.push_back(bounds.program[i]);
    strict_frame_bounds.push_back(bounds.strict[i]);
  }
  const FrameBytes bound_frames = scroll_frame_bytes(frame_bounds);
  const FrameBytes strict_frames = scroll_frame_bytes(strict_frame_bounds);
  const auto sum = [](const std::vector<long long>& v) {
    long long total = 0;
    for (long long b : v) total += b;
    return static_cast<double>(total);
  };

  std::fprintf(stderr, "colour mode %s, %d runs of %zu contenders, about %d s\n",
               mode_name(options.mode), options.runs, contenders.size(),
               options.runs * static_cast<int>(contenders.size()) * 19);
  std::vector<std::vector<Figures>> results(contenders.size());
  std::vector<Run> last_runs(contenders.size());
  bool all_completed = true;
  for (int r = 0; r < options.runs; ++r) {
    for (std::size_t i = 0; i < contenders.size(); ++i) {
      const std::size_t c = (i + static_cast<std::size_t>(r)) % contenders.size();
      Run run = play(contenders[c], script, options);
      std::fprintf(stderr, "run %d %-10s %s\n", r + 1, contenders[c].name.c_str(),
                   run.completed ? "done" : run.failure.c_str());
      all_completed = all_completed && run.completed;
      results[c].push_back(figures_of(run));
      last_runs[c] = std::move(run);
    }
  }

  std::printf("colour mode: %s; %d runs each, alternating\n\n", mode_name(options.mode),
              options.runs);
  print_table(contenders, results,
              {{sum(bounds.program), bound_frames.median, bound_frames.largest},
               {sum(bounds.strict), strict_frames.median, strict_frames.largest}});
  print_ratios(contenders, results);
  print_targets(results[0], results[1], results[4], results[5], bound_frames.median,
                bound_frames.largest, pauses_and_keys(script));
  if (options.starts > 0) print_starts(starting, script, options);
  if (options.slow_link && !run_slow_link(BBS_AD_BINARY, options.art, script)) {
    std::fprintf(stderr, "some slow-link calls did not complete\n");
  }

  if (!options.csv.empty()) {
    write_csv(options.csv, contenders, last_runs, frame_bounds);
    if (!options.plot.empty()) {
      const std::string command = "gnuplot -e \"data='" + options.csv + "'; output='" +
                                  options.plot + "'\" " BBS_AD_SOURCE_DIR "/bench/plot_frames.gp";
      if (std::system(command.c_str()) != 0) std::fprintf(stderr, "gnuplot failed\n");
    }
  }
  std::filesystem::remove(floor_updates);
  std::filesystem::remove_all(ans_ad_folder);
  if (!all_completed)
    std::fprintf(stderr, "some runs did not complete: their figures are partial\n");
  if (!callers.rows.empty() && !run_callers(callers, script)) {
    std::fprintf(stderr, "some calls did not complete\n");
  }
  return 0;
}
